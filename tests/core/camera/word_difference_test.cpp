#include "core/camera/word_difference.hpp"

#include <gtest/gtest.h>

#include <random>

namespace orlo {
namespace {

using Words = std::vector<std::string>;

TEST(WordDifference, SplitsAtEveryWhitespaceKeepingEmptyWords) {
    const struct {
        const char* text;
        Words words;
    } cases[] = {
        {"", {""}},
        {"hello", {"hello"}},
        {"hello world", {"hello", "world"}},
        {"a  b", {"a", "", "b"}},
        {"a\tb\nc", {"a", "b", "c"}},
        {" a ", {"", "a", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitWords(c.text), c.words) << '"' << c.text << '"';
}

// The rounds of a watched window, each against the last text that produced speech.
TEST(WordDifference, NewWordsFollowTheRulesOfTheWatchedWindow) {
    const struct {
        const char* previous;
        const char* current;
        std::optional<std::string> spoken;
    } cases[] = {
        {"", "Hello World", "hello world"},
        {"Hello World", "Hello World again", "again"},
        {"Hello World again", "Goodbye", "goodbye"},
        {"Hello World", "Hello World", std::nullopt},
        // Part of the text vanished: nothing new, so the base stays.
        {"Hello World", "Hello", std::nullopt},
        // Everything vanished: the one empty word is new.
        {"Hello World", "", ""},
        {"", "", std::nullopt},
        {"hello world", "HELLO WORLD", std::nullopt},
        {"Größe", "GRÖSSE größe", "grösse"},
        // Moved words: only those outside the longest common run are inserted.
        {"hello big world", "world hello big", "world"},
        {"one two three four", "four one two three", "four"},
        {"a b", "a x b y", "x y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(newWords(c.previous, c.current), c.spoken)
            << '"' << c.previous << "\" -> \"" << c.current << '"';
}

std::size_t longestCommonSubsequence(const Words& a, const Words& b) {
    std::vector<std::vector<std::size_t>> table(a.size() + 1,
                                                std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1
                                               : std::max(table[i - 1][j], table[i][j - 1]);
    return table[a.size()][b.size()];
}

// The script must be a shortest one: what is not inserted is a common subsequence of the
// longest length, in order.
TEST(WordDifference, InsertionsAreThoseOfAShortestScriptOnRandomTexts) {
    std::mt19937 random(16);
    const Words vocabulary = {"a", "b", "c", "d", "e", ""};
    for (int round = 0; round < 500; ++round) {
        const auto words = [&] {
            Words list(random() % 12);
            for (auto& word : list) word = vocabulary[random() % vocabulary.size()];
            return list;
        };
        const Words before = words(), after = words();
        const std::vector<std::size_t> inserted = insertedWords(before, after);
        ASSERT_TRUE(std::is_sorted(inserted.begin(), inserted.end()));
        ASSERT_EQ(after.size() - inserted.size(), longestCommonSubsequence(before, after));
        Words kept;
        for (std::size_t j = 0, next = 0; j < after.size(); ++j) {
            if (next < inserted.size() && inserted[next] == j)
                ++next;
            else
                kept.push_back(after[j]);
        }
        ASSERT_EQ(longestCommonSubsequence(before, kept), kept.size()) << "kept words in order";
    }
}

}  // namespace
}  // namespace orlo
