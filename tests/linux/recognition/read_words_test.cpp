#include "linux/recognition/read_words.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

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

// A line as Tesseract lays it out, from (text, left edge, width) of every symbol; a blank in
// the text starts a new word.
std::vector<Word> laidOut(const std::vector<std::tuple<char, int, int>>& symbols) {
    std::vector<Word> words(1);
    for (const auto& [character, left, width] : symbols) {
        if (character == ' ') {
            words.emplace_back();
            continue;
        }
        Word& word = words.back();
        const cv::Rect box(left, 0, width, kHeight);
        word.box = word.symbols.empty() ? box : (word.box | box);
        word.text += character;
        word.symbols.push_back({std::string(1, character), box});
        word.confidence = 95;
    }
    return words;
}

// Monospaced: every character in a 10 px cell, most glyphs 8 px wide from its second pixel, a
// colon's or a full stop's 3 px and a slash's 5 px nearer the middle.
std::vector<Word> monospaced(const std::string& text, const std::string& falseBlanksAfter) {
    std::vector<std::tuple<char, int, int>> symbols;
    int cell = 0;
    for (char character : text) {
        const bool narrow = std::string(":.").find(character) != std::string::npos;
        const int offset = narrow || character == '/' ? 3 : 1;
        const int width = narrow ? 3 : character == '/' ? 5 : 8;
        symbols.push_back({character, cell * 10 + offset, width});
        ++cell;
        // Tesseract's false blank after a narrow character, in no cell of its own.
        if (falseBlanksAfter.find(character) != std::string::npos) symbols.push_back({' ', 0, 0});
    }
    return laidOut(symbols);
}

TEST(ReadWords, InMonospacedTypeAWordSpaceIsAWholeEmptyCell) {
    std::vector<std::vector<Word>> lines{
        monospaced("maria@devbox:/var/log$ grep -rn error src/notification.jpg", ":."),
        monospaced("cp notes.txt backup/notes.txt && ls -la", ".")};
    keepLikelyWords(lines);
    EXPECT_EQ(textOf(lines[0]), "maria@devbox:/var/log$ grep -rn error src/notification.jpg");
    EXPECT_EQ(textOf(lines[1]), "cp notes.txt backup/notes.txt && ls -la");
}

// A proportional line whose letters happen to be alike in width keeps its narrow word spaces.
TEST(ReadWords, ProportionalWordSpacesStayEvenWhereLettersAreEven) {
    std::vector<std::tuple<char, int, int>> symbols;
    int x = 0;
    for (char character : std::string("send a new note to our team")) {
        if (character == ' ') {
            symbols.push_back({' ', 0, 0});
            x += 3;  // a proportional blank: about half a letter
            continue;
        }
        symbols.push_back({character, x, 5});
        x += 6;
    }
    std::vector<std::vector<Word>> lines{laidOut(symbols)};
    keepLikelyWords(lines);
    EXPECT_EQ(textOf(lines[0]), "send a new note to our team");
}

}  // namespace
}  // namespace orlo::linux_backend
