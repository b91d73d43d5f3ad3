/*
 * Checks the conversions around a shortcut: from a key event to key, modifier bits and label, from
 * a combination to spoken words, and between a list and its stored JSON. They are free functions
 * without shared state, so the tests can run in any order. Decoding accepts a list as a whole or
 * not at all.
 */
#include "core/shortcuts/shortcut.hpp"

#include <gtest/gtest.h>

namespace orlo {
namespace {

TEST(Shortcut, EventModifiersBecomeCarbonBitsAndSymbolsInFixedOrder) {
    struct Case {
        std::uint64_t flags;
        std::uint32_t modifiers;
        std::string keyName;
    };
    // An event can carry these flags too, but they must leave no trace in the modifiers or in the
    // label.
    const std::uint64_t kCapsLockFlag = 0x10000, kNumericPadFlag = 0x200000,
                        kFunctionFlag = 0x800000;
    // The Carbon bits are 0x100 for Command, 0x200 for Shift, 0x800 for Option and 0x1000 for
    // Control, which add up to 0x1B00. The symbols come as Control, Option, Shift, Command,
    // whatever order the flags are combined in.
    const Case cases[] = {
        {0, 0, "o"},
        {kCommandKeyFlag | kShiftKeyFlag | kOptionKeyFlag | kControlKeyFlag, 0x1B00,
         "\u2303\u2325\u21e7\u2318o"},
        {kCommandKeyFlag | kControlKeyFlag, kCommandKey | kControlKey, "\u2303\u2318o"},
        {kShiftKeyFlag | kOptionKeyFlag, kShiftKey | kOptionKey, "\u2325\u21e7o"},
        {kCapsLockFlag | kNumericPadFlag | kFunctionFlag, 0, "o"},
        {kCapsLockFlag | kShiftKeyFlag, kShiftKey, "\u21e7o"},
    };
    for (const auto& c : cases) {
        // The key code goes through unchanged; only the flags and the label are worked on.
        const auto shortcut = shortcutFromEvent({31, c.flags, "o"});
        EXPECT_EQ(shortcut.key, 31u);
        EXPECT_EQ(shortcut.modifiers, c.modifiers) << c.flags;
        EXPECT_EQ(shortcut.keyName, c.keyName) << c.flags;
    }
}

TEST(Shortcut, CombinationsAreSpokenInWords) {
    struct Case {
        Shortcut shortcut;
        const char* spoken;
    };
    // The spoken modifiers follow the bits and not the label: a label with Shift before Control is
    // still read as Control Shift. A letter is spoken in upper case and punctuation by its name.
    // When nothing is left after the symbols, the key code is used, as in "Control key 1".
    const Case cases[] = {
        {{"Settings", 1, kControlKey | kOptionKey | kShiftKey, "\u2303\u2325\u21e7S"},
         "Control Alt Shift S"},
        {{"Settings", 1, kShiftKey | kControlKey, "\u21e7\u2303s"}, "Control Shift S"},
        {{"Exit Navigation", 53, kControlKey | kOptionKey | kShiftKey, "\u2303\u2325\u21e7\u238b"},
         "Control Alt Shift Escape"},
        {{"Next Character", 47, kCommandKey, "\u2318."}, "Super period"},
        {{"Previous Character", 43, kOptionKey, "\u2325,"}, "Alt comma"},
        {{"Settings", 1, 0, "F5"}, "F5"},
        {{"Settings", 1, kControlKey, "\u2303"}, "Control key 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(spokenCombination(c.shortcut), c.spoken) << c.spoken;
}

TEST(Shortcut, DecodesAndEncodesTheStoredForm) {
    // Unknown fields are ignored and the fields may come in any order. 53.0 counts as a whole
    // number, and 4294967295 is the largest value 32 bits can hold.
    const auto decoded = decodeShortcuts(
        R"([{"name":"Ask","key":0,"modifiers":6656,"keyName":"x","extra":true},)"
        R"({"keyName":"\u2318\u238b","modifiers":4294967295,"name":"Exit Navigation","key":53.0}])");
    ASSERT_TRUE(decoded);
    const std::vector<Shortcut> expected = {{"Ask", 0, 6656, "x"},
                                            {"Exit Navigation", 53, 4294967295u, "\u2318\u238b"}};
    EXPECT_EQ(*decoded, expected);
    const auto encoded = encodeShortcuts(expected);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->find('\n'), std::string::npos);
    EXPECT_EQ(decodeShortcuts(*encoded), expected);
    // An empty array is a valid list without entries, to be kept apart from the empty result that
    // means failure.
    EXPECT_EQ(decodeShortcuts("[]"), std::vector<Shortcut>{});
}

TEST(Shortcut, RejectsDataThatIsNotAShortcutArray) {
    // One bad entry rejects the whole array, as the stray 3 after a good entry shows. 4294967296
    // is one more than 32 bits hold, and 1.5 is refused where 53.0 was accepted. An empty keyName
    // is no reason for refusal, so the other entries fail for the one field they get wrong.
    const char* invalid[] = {
        "",
        "not json",
        R"({"name":"Ask","key":0,"modifiers":0,"keyName":""})",
        R"([{"name":"Ask","key":0,"modifiers":0}])",
        R"([{"name":"Ask","key":"0","modifiers":0,"keyName":""}])",
        R"([{"name":7,"key":0,"modifiers":0,"keyName":""}])",
        R"([{"name":"Ask","key":-1,"modifiers":0,"keyName":""}])",
        R"([{"name":"Ask","key":4294967296,"modifiers":0,"keyName":""}])",
        R"([{"name":"Ask","key":1.5,"modifiers":0,"keyName":""}])",
        R"([{"name":"Ask","key":0,"modifiers":null,"keyName":""}])",
        R"([{"name":"Ask","key":0,"modifiers":0,"keyName":""}, 3])",
    };
    for (const char* text : invalid) EXPECT_FALSE(decodeShortcuts(text)) << text;
}

TEST(Shortcut, EncodingATextThatIsNotUtf8Fails) {
    // The byte 0xff can't occur in UTF-8, and JSON text must be valid Unicode. The failure is
    // reported as an empty result, so callers have to check before they store anything.
    EXPECT_FALSE(encodeShortcuts({{"Ask", 0, 0, "\xff"}}));
}

}  // namespace
}  // namespace orlo
