#include "linux/recognition/read_words.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace orlo::linux_backend {
namespace {

constexpr int kGlyphWidth = 6;
constexpr int kSpace = 5;
constexpr int kHeight = 10;

// Words laid out left to right as Tesseract reports them: a box per symbol, one word space
// between words.
std::vector<Word> wordsOf(const std::string& text, float confidence = 95) {
    std::vector<Word> words;
    std::istringstream split(text);
    int x = 0;
    for (std::string written; split >> written;) {
        Word word{written, confidence, cv::Rect(x, 0, 1, kHeight), {}};
        for (char symbol : written) {
            word.symbols.push_back({std::string(1, symbol), cv::Rect(x, 0, kGlyphWidth, kHeight)});
            x += kGlyphWidth;
        }
        word.box.width = x - word.box.x;
        words.push_back(std::move(word));
        x += kSpace;
    }
    return words;
}

std::string textOf(const std::vector<Word>& words) {
    std::string text;
    for (const Word& word : words) text += (text.empty() ? "" : " ") + word.text;
    return text;
}

TEST(ReadWords, BracketsAtAPhrasesEndsThatItNeverClosesAreABadgesEdges) {
    const struct {
        const char* read;
        const char* kept;
    } cases[] = {
        {"[Backend", "Backend"},
        {"[Paused 2", "Paused 2"},
        {"Done]", "Done"},
        {"[ Today", "Today"},
        {"[Failed ]", "[Failed ]"},  // both ends: a real bracketed word looks the same
        {"[INFO] Server started", "[INFO] Server started"},
        {"x = [1, 2]", "x = [1, 2]"},
        {"items[0] cached", "items[0] cached"},
        {"[", ""},
    };
    for (const auto& [read, kept] : cases) {
        auto phrase = wordsOf(read);
        trimBadgeEdges(phrase);
        EXPECT_EQ(textOf(phrase), kept) << read;
        for (const Word& word : phrase) {
            EXPECT_EQ(word.symbols.size(), word.text.size()) << read;
            EXPECT_EQ(word.box.x, word.symbols.front().box.x) << read;
        }
    }
}

TEST(ReadWords, BracketsStandingAloneAreLeftOutHoweverSurely) {
    std::vector<std::vector<Word>> lines{wordsOf("[ Name ]", 97), wordsOf("( )", 99),
                                         wordsOf("Open (Ctrl+O)", 96)};
    keepLikelyWords(lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(textOf(lines[0]), "Name");
    EXPECT_EQ(textOf(lines[1]), "Open (Ctrl+O)");
}

}  // namespace
}  // namespace orlo::linux_backend
