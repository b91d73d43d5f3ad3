#include "core/updates/debian_version.hpp"

#include <gtest/gtest.h>

namespace orlo {
namespace {

TEST(DebianVersion, OrdersAsDpkgDoes) {
    // Each pair: the first is older than the second (cases from dpkg's own rules).
    const struct {
        const char* older;
        const char* newer;
    } cases[] = {
        {"0.1.0", "0.2.0"},
        {"0.9.0", "0.10.0"},  // numbers, not text
        {"1.0~rc1", "1.0"},   // a tilde sorts before the end
        {"1.0~rc1", "1.0~rc2"},
        {"1.0~~", "1.0~"},
        {"1.0", "1.0a"},   // the end before a letter
        {"1.0a", "1.0+"},  // letters before other signs
        {"1.0", "1.0.1"},
        {"1.0-1", "1.0-2"},  // the revision decides last
        {"1.0-9", "1.0-10"},
        {"2.0", "1:0.1"},  // any epoch beats none
        {"1:9.9", "2:0.1"},
        {"1.0-1", "1.0+deb12u1-1"},
        {"0.1.0", "00000000000000000000000000000.1.1"},         // leading zeros
        {"1.99999999999999999999", "1.100000000000000000000"},  // longer than 64 bits
    };
    for (const auto& c : cases) {
        EXPECT_LT(compareDebianVersions(c.older, c.newer), 0) << c.older << " < " << c.newer;
        EXPECT_GT(compareDebianVersions(c.newer, c.older), 0) << c.newer << " > " << c.older;
    }
}

TEST(DebianVersion, EqualForms) {
    const struct {
        const char* a;
        const char* b;
    } cases[] = {{"1.0", "1.0"}, {"0:1.0", "1.0"}, {"1.00", "1.0"}, {"01.0-1", "1.0-01"}};
    for (const auto& c : cases) EXPECT_EQ(compareDebianVersions(c.a, c.b), 0) << c.a << " " << c.b;
}

TEST(DebianVersion, TellsVersionsFromOtherText) {
    for (const char* valid : {"0.1.0", "1:2.3-4", "2.0~rc1", "1.0+dfsg-1~bpo12+1", "3-1-2"})
        EXPECT_TRUE(isDebianVersion(valid)) << valid;
    for (const char* invalid :
         {"", "v1.0", "1.0 beta", "a:1.0", ":1.0", "1.0-", "-1", "1_0", "1.0/../x", "1.0\n"})
        EXPECT_FALSE(isDebianVersion(invalid)) << invalid;
}

}  // namespace
}  // namespace orlo
