// A secret struck from text that arrives whole or in pieces cut anywhere.

#include <gtest/gtest.h>

#include "core/support/secret_redaction.hpp"

namespace orlo {
namespace {

const std::string kSecret = "sk-proj-0123456789abcdef";

TEST(SecretRedaction, EveryCopyIsReplacedAndOtherTextKept) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Two copies side by side give two replacements. A mere beginning of the secret stays, since
    // redact sees the whole text and knows that nothing follows.
    const std::vector<Case> cases = {
        {"no secret here", "no secret here"},
        {"key " + kSecret + " was wrong", "key [API key] was wrong"},
        {kSecret + kSecret, "[API key][API key]"},
        {"sk-proj-0123 is only its start", "sk-proj-0123 is only its start"},
        {"", ""},
    };
    const SecretRedaction redaction(kSecret);
    for (const Case& test : cases) EXPECT_EQ(redaction.redact(test.text), test.expected);
}

TEST(SecretRedaction, AStreamCutAtAnyPointLosesNothingButTheSecret) {
    const std::string text = "Incorrect key: " + kSecret + ". Sk-like words stay: sk-proj.";
    const std::string expected = "Incorrect key: [API key]. Sk-like words stay: sk-proj.";
    // Two cuts anywhere, the secret split across up to three pieces.
    for (std::size_t first = 0; first <= text.size(); ++first) {
        // The second cut starts at the first, so the middle piece may be empty, and it moves in
        // steps of three to limit the number of runs. The first cut visits each position.
        for (std::size_t second = first; second <= text.size(); second += 3) {
            // A new object for each pair of cuts, because characters held back by one feed carry
            // over into the next.
            SecretRedaction redaction(kSecret);
            std::string out = redaction.feed(text.substr(0, first));
            out += redaction.feed(text.substr(first, second - first));
            out += redaction.feed(text.substr(second));
            // Characters held back come out of a later feed or of finish, so only the joined
            // output can be compared.
            out += redaction.finish();
            ASSERT_EQ(out, expected) << "cut at " << first << " and " << second;
        }
    }
}

TEST(SecretRedaction, OnlyAPossibleStartOfTheSecretIsHeldBack) {
    SecretRedaction redaction(kSecret);
    // The tail "sk-pr" matches the first five characters of the secret, so it waits for the next
    // piece.
    EXPECT_EQ(redaction.feed("A dog. sk-pr"), "A dog. ");
    // Together the pieces read "sk-proud": the match breaks at "u", where the secret has "j", and
    // the held characters are released in front of the new ones.
    EXPECT_EQ(redaction.feed("oud of it"), "sk-proud of it");
    EXPECT_EQ(redaction.feed("ends with sk-"), "ends with ");
    EXPECT_EQ(redaction.finish(), "sk-") << "a stream that ends there gives it back";
}

// A secret of up to seven characters is not struck, even where it occurs in the text; replacing
// something so short would damage ordinary words. Nothing is held back for it either: "ab" begins
// "abc" but comes out at once.
TEST(SecretRedaction, ShortOrEmptySecretsStrikeNothing) {
    for (const std::string secret : {"", "abc", "1234567"}) {
        SecretRedaction redaction(secret);
        EXPECT_EQ(redaction.redact("abc 1234567 x"), "abc 1234567 x");
        EXPECT_EQ(redaction.feed("ab"), "ab");
        EXPECT_EQ(redaction.finish(), "");
    }
}

}  // namespace
}  // namespace orlo
