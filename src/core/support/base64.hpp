#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo {

// Standard Base64 (RFC 4648, with padding).
std::string base64Encode(const std::uint8_t* data, std::size_t size);
inline std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    return base64Encode(bytes.data(), bytes.size());
}
// Nothing when the text is not padded standard Base64.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace orlo
