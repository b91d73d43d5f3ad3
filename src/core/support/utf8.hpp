#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlo {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);
bool isValidUtf8(const std::vector<std::uint8_t>& bytes);
// The text with every ill-formed sequence replaced by U+FFFD, so that no stray byte reaches
// speech or a log.
std::string withInvalidUtf8Replaced(std::string_view bytes);

}  // namespace orlo
