#pragma once

#include <cstdint>

#include "core/support/image.hpp"

namespace orlo {

// A cheap fingerprint of the picture's size and pixels, to tell a picture that has not changed
// from one that has; not for security.
std::uint64_t imageHash(const Image& image);

}  // namespace orlo
