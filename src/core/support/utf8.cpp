/*
 * Walks the bytes with ICU's U8_NEXT, which moves the offset past one sequence and yields a
 * negative code point when that sequence is ill-formed. One function stops at the first such
 * result, the other puts a replacement in its place.
 */
#include "core/support/utf8.hpp"

#include <unicode/utf8.h>

namespace orlo {

bool isValidUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 codePoint;
        U8_NEXT(data, offset, length, codePoint);
        // An empty text never gets here and counts as valid.
        if (codePoint < 0) return false;
    }
    return true;
}

bool isValidUtf8(const std::vector<std::uint8_t>& bytes) {
    return isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string withInvalidUtf8Replaced(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::string text;
    text.reserve(bytes.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 codePoint;
        U8_NEXT(data, offset, length, codePoint);
        if (codePoint < 0) {
            // The three bytes of U+FFFD: 41 FF 42 becomes 41 EF BF BD 42, so the result can
            // outgrow the reserved size.
            text += "\xEF\xBF\xBD";
        } else {
            text.append(bytes.substr(static_cast<std::size_t>(start),
                                     static_cast<std::size_t>(offset - start)));
        }
    }
    return text;
}

}  // namespace orlo
