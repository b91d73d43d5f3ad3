#include "linux/recognition/read_words.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orlo::linux_backend {
namespace {

// Words Tesseract itself doubts this much are mostly icons and border remnants.
constexpr float kMinWordConfidence = 40.0f;
// A word made only of these characters is a piece of a border, a separator or a frame.
constexpr const char* kStrokeCharacters = "|[](){}_=~`'\"!/\\-.,:;";
constexpr float kMinStrokeWordConfidence = 90.0f;
// A short word standing alone is often an icon, a check mark or a drop-down arrow that
// Tesseract took for letters; it has to be read with more certainty.
constexpr std::size_t kShortWord = 3;
constexpr float kMinLoneShortWordConfidence = 65.0f;
constexpr float kMinLoneCharacterConfidence = 93.0f;
// Words this far from both neighbours, in shares of their height, stand alone.
constexpr double kLoneGap = 0.6;
constexpr double kLoneGapToUsual = 1.5;
// A gap below this share of the line's usual word space is no word space.
constexpr double kFalseSpace = 0.45;
// A line is monospaced when this share of the steps between neighbouring symbols, of at least
// this many, lie within this share of their median, and its word spaces are nearly a cell.
constexpr std::size_t kMinPitchSteps = 12;
constexpr double kPitchTolerance = 0.15;
constexpr double kEvenPitchShare = 0.8;
constexpr double kMonospacedSpace = 0.85;
// Two characters with a word space between them stand two cells apart.
constexpr double kCellsOfASpace = 1.5;
// Tesseract is this sure of a word it read well.
constexpr float kSureWordConfidence = 60.0f;
// Alone, these are arrows, chevrons, menus, stars and magnifiers drawn as icons, or the
// edges of badges, which Tesseract reads with full certainty; screen text does not set
// them apart.
constexpr const char* kIconSymbols = "<>=@*[]";
// Words split into separate observations where their gap is wider than this share of the
// text height: a toolbar's buttons, a label and its value, table columns.
constexpr double kSplitGap = 1.0;

bool onlyStrokes(const std::string& text) {
    return text.find_first_not_of(kStrokeCharacters) == std::string::npos;
}

// Brackets standing alone on a screen are the edges of badges, tags and check boxes, whatever
// Tesseract's certainty.
bool onlyBrackets(const std::string& text) {
    return text.find_first_not_of("[]{}()") == std::string::npos;
}

// Vertical bars on a screen are borders, separators and text cursors, whatever Tesseract's
// certainty.
bool onlyBars(const std::string& text) {
    return text.find_first_not_of('|') == std::string::npos;
}

// Keeps the symbols [first, last) of the word; false when none are left.
bool keepSymbols(Word& word, std::vector<Symbol>::iterator first,
                 std::vector<Symbol>::iterator last) {
    if (first == last) return false;
    word.symbols = std::vector<Symbol>(first, last);
    word.text.clear();
    word.box = word.symbols.front().box;
    for (const Symbol& symbol : word.symbols) {
        word.text += symbol.text;
        word.box |= symbol.box;
    }
    return true;
}

}  // namespace

// A text cursor or a field's edge right beside a word reads as a bar glued to it.
void trimCursorBars(Word& word) {
    auto& symbols = word.symbols;
    const auto isBar = [](const Symbol& symbol) { return symbol.text == "|"; };
    const auto first = std::find_if_not(symbols.begin(), symbols.end(), isBar);
    const auto last = std::find_if_not(symbols.rbegin(), symbols.rend(), isBar).base();
    if (first == symbols.end() || (first == symbols.begin() && last == symbols.end())) return;
    keepSymbols(word, first, last);
}

// The rounded ends of a badge or a tag read as brackets: one at either end of the phrase that
// the phrase never closes or opens is the badge's edge.
void trimBadgeEdges(std::vector<Word>& phrase) {
    const auto holds = [&](const char* bracket) {
        return std::any_of(phrase.begin(), phrase.end(), [&](const Word& word) {
            return word.text.find(bracket) != std::string::npos;
        });
    };
    if (phrase.empty() || phrase.front().symbols.empty()) return;
    if (phrase.front().symbols.front().text == "[" && !holds("]")) {
        Word& first = phrase.front();
        if (!keepSymbols(first, first.symbols.begin() + 1, first.symbols.end()))
            phrase.erase(phrase.begin());
    }
    if (phrase.empty() || phrase.back().symbols.empty()) return;
    if (phrase.back().symbols.back().text == "]" && !holds("[")) {
        Word& last = phrase.back();
        if (!keepSymbols(last, last.symbols.begin(), last.symbols.end() - 1)) phrase.pop_back();
    }
}

namespace {

bool likelyLoneWord(const Word& word) {
    if (word.symbols.size() > kShortWord) return true;
    if (word.symbols.size() == 1 && word.text.find_first_not_of(kIconSymbols) == std::string::npos)
        return false;
    if (word.symbols.size() == 1 && !std::isdigit(static_cast<unsigned char>(word.text[0])))
        return word.confidence >= kMinLoneCharacterConfidence;
    return word.confidence >= kMinLoneShortWordConfidence;
}

int gapBetween(const Word& left, const Word& right) {
    return right.box.x - (left.box.x + left.box.width);
}

// The usual gap between the words of a line: a word space, wide in monospaced text. Nothing
// when the line has too few gaps to tell.
std::optional<double> usualWordGap(const std::vector<Word>& words) {
    if (words.size() < 4) return std::nullopt;
    std::vector<int> gaps;
    for (std::size_t i = 1; i < words.size(); ++i)
        gaps.push_back(gapBetween(words[i - 1], words[i]));
    // Wider gaps part columns and buttons; the narrower third are word spaces.
    const std::size_t third = (gaps.size() - 1) / 3;
    std::nth_element(gaps.begin(), gaps.begin() + third, gaps.end());
    return gaps[third];
}

// A short word set apart from its neighbours on both sides, as an icon beside a label or
// between buttons is, has to be read as surely as a word standing alone.
void dropDoubtfulLoneWords(std::vector<Word>& words, std::optional<double> usual) {
    std::vector<bool> keep(words.size(), true);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const double apart =
            std::max(kLoneGap * words[i].box.height, usual ? kLoneGapToUsual * *usual : 0.0);
        const bool leftApart = i == 0 || gapBetween(words[i - 1], words[i]) > apart;
        const bool rightApart = i + 1 == words.size() || gapBetween(words[i], words[i + 1]) > apart;
        keep[i] = !(leftApart && rightApart) || likelyLoneWord(words[i]);
    }
    std::size_t i = 0;
    std::erase_if(words, [&](const Word&) { return !keep[i++]; });
}

double centreOf(const Symbol& symbol) {
    return symbol.box.x + symbol.box.width / 2.0;
}

// The width of a character cell, for a line in monospaced type: nearly every two neighbouring
// symbols inside its words stand one cell apart, and its word spaces are a whole cell wide
// (a proportional font's are about half a letter). Nothing for any other line.
std::optional<double> monospacedPitch(const std::vector<Word>& words) {
    std::vector<double> steps;
    for (const Word& word : words)
        for (std::size_t i = 1; i < word.symbols.size(); ++i)
            steps.push_back(centreOf(word.symbols[i]) - centreOf(word.symbols[i - 1]));
    if (words.size() < 2 || steps.size() < kMinPitchSteps) return std::nullopt;
    // Tesseract's false blanks are narrower still: the middle gap is a word space.
    std::vector<int> gaps;
    for (std::size_t i = 1; i < words.size(); ++i)
        gaps.push_back(gapBetween(words[i - 1], words[i]));
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const int middleGap = gaps[gaps.size() / 2];
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double pitch = sorted[sorted.size() / 2];
    const auto even = std::count_if(steps.begin(), steps.end(), [&](double step) {
        return std::abs(step - pitch) <= kPitchTolerance * pitch;
    });
    if (pitch <= 0 || even < kEvenPitchShare * static_cast<double>(steps.size()) ||
        middleGap < kMonospacedSpace * pitch)
        return std::nullopt;
    return pitch;
}

// Whether the gap between two neighbouring words is no word space. Tesseract takes the wide
// side bearings of a monospaced full stop, colon or slash for one ("notes. txt",
// "user@host: /var"): in monospaced type a word space leaves a whole empty cell between the
// two characters, and elsewhere such a gap is much narrower than the line's word spaces.
bool falseSpace(const Word& left, const Word& right, std::optional<double> usualGap,
                std::optional<double> pitch) {
    if (pitch && !left.symbols.empty() && !right.symbols.empty())
        return centreOf(right.symbols.front()) - centreOf(left.symbols.back()) <
               kCellsOfASpace * *pitch;
    return usualGap && gapBetween(left, right) < kFalseSpace * *usualGap;
}

void joinFalselySplitWords(std::vector<Word>& words, std::optional<double> usual) {
    if (!usual || *usual <= 0) return;  // too few words to tell
    const auto pitch = monospacedPitch(words);
    std::vector<Word> joined;
    for (auto& word : words) {
        if (!joined.empty() && falseSpace(joined.back(), word, usual, pitch)) {
            Word& last = joined.back();
            last.text += word.text;
            last.box |= word.box;
            last.confidence = std::min(last.confidence, word.confidence);
            last.symbols.insert(last.symbols.end(), word.symbols.begin(), word.symbols.end());
        } else {
            joined.push_back(std::move(word));
        }
    }
    words = std::move(joined);
}

}  // namespace

// An icon at either end of a label reads as one symbol (a plus, a star, an arrow) set apart
// from the words, and drags Tesseract's certainty about the words beside it down.
std::optional<cv::Rect> iconBesideDoubtfulLabel(const std::vector<std::vector<Word>>& lines) {
    if (lines.size() != 1 || lines[0].size() < 2) return std::nullopt;
    const auto& words = lines[0];
    const auto symbol = [](const Word& word) {
        return word.symbols.size() == 1 && !std::isalnum(static_cast<unsigned char>(word.text[0]));
    };
    const auto doubtful = [](auto begin, auto end) {
        return std::any_of(begin, end,
                           [](const Word& word) { return word.confidence < kSureWordConfidence; });
    };
    const auto apart = [](const Word& left, const Word& right) {
        return right.box.x - (left.box.x + left.box.width) > kLoneGap * left.box.height;
    };
    if (symbol(words.front()) && apart(words[0], words[1]) &&
        doubtful(words.begin() + 1, words.end()))
        return words.front().box;
    if (symbol(words.back()) && apart(words[words.size() - 2], words.back()) &&
        doubtful(words.begin(), words.end() - 1))
        return words.back().box;
    return std::nullopt;
}

std::vector<std::vector<Word>> splitAtWideGaps(std::vector<Word> words) {
    std::vector<int> heights;
    for (const auto& word : words) heights.push_back(word.box.height);
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const double textHeight = heights[heights.size() / 2];
    std::vector<std::vector<Word>> phrases(1);
    for (auto& word : words) {
        auto& phrase = phrases.back();
        if (!phrase.empty() &&
            word.box.x - (phrase.back().box.x + phrase.back().box.width) > kSplitGap * textHeight)
            phrases.emplace_back();
        phrases.back().push_back(std::move(word));
    }
    return phrases;
}

// One phrase: its words joined by blanks, each symbol and each blank with its box.
ReadPhrase phraseOf(const std::vector<Word>& words) {
    ReadPhrase phrase;
    const auto add = [&](const std::string& piece, const cv::Rect& box) {
        phrase.pieces.push_back({phrase.text.size(), box.x, box.y, box.width, box.height});
        phrase.text += piece;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        if (i > 0) {
            // The blank between two words covers the gap between them.
            const cv::Rect& previous = words[i - 1].box;
            const int left = previous.x + previous.width;
            const int top = std::min(previous.y, word.box.y);
            const int bottom = std::max(previous.y + previous.height, word.box.y + word.box.height);
            add(" ", cv::Rect(left, top, std::max(1, word.box.x - left), bottom - top));
        }
        if (word.symbols.empty()) add(word.text, word.box);
        for (const Symbol& symbol : word.symbols) add(symbol.text, symbol.box);
    }
    return phrase;
}

// Leaves out what Tesseract doubts, and what is a border or an icon rather than a word.
void keepLikelyWords(std::vector<std::vector<Word>>& lines) {
    for (auto& words : lines) {
        // Measured before doubtful words leave gaps of their own.
        const auto usual = usualWordGap(words);
        std::erase_if(words, [](const Word& word) {
            return word.confidence < kMinWordConfidence || onlyBars(word.text) ||
                   onlyBrackets(word.text) ||
                   (onlyStrokes(word.text) && word.confidence < kMinStrokeWordConfidence);
        });
        joinFalselySplitWords(words, usual);
        dropDoubtfulLoneWords(words, usual);
    }
    std::erase_if(lines, [](const std::vector<Word>& words) { return words.empty(); });
}

}  // namespace orlo::linux_backend
