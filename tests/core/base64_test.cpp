/*
 * Checks Base64 encoding and decoding against fixed pairs and against each other, and the UTF-8
 * check on one good and three bad byte sequences.
 */
#include "core/support/base64.hpp"

#include <gtest/gtest.h>

#include "core/support/utf8.hpp"

namespace orlo {
namespace {

TEST(Base64, Rfc4648VectorsRoundTrip) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(base64Encode(bytes), encoded);
        EXPECT_EQ(base64Decode(encoded), bytes) << encoded;
    }
    // All 256 byte values: 256 = 3 * 85 + 1, so the text also ends in two padding characters.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64, RejectsMalformedText) {
    // In turn: a length that is no multiple of four, too few data bits for a byte, a foreign
    // character, text after the padding, and padding first.
    for (const char* text : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "=Zg="}) {
        EXPECT_FALSE(base64Decode(text)) << text;
    }
}

TEST(Utf8, TellsWellFormedText) {
    EXPECT_TRUE(isValidUtf8(std::string_view("plain ⌘ text")));
    EXPECT_FALSE(isValidUtf8(std::string_view("\xC0\xAF")));      // overlong
    EXPECT_FALSE(isValidUtf8(std::string_view("\xED\xA0\x80")));  // surrogate
    EXPECT_FALSE(isValidUtf8(std::string_view("abc\xE2\x8C")));   // cut short
}

}  // namespace
}  // namespace orlo
