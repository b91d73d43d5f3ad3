#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "linux/recognition/tesseract_text_observation.hpp"

namespace orlo::linux_backend {

// What Tesseract reads of a run, word by word, and what is kept of it: screens hold borders,
// icons and badges that Tesseract takes for letters, and words it reads surely only alone.

struct Symbol {
    std::string text;
    cv::Rect box;  // image pixels
};

struct Word {
    std::string text;
    float confidence = 0;
    cv::Rect box;
    std::vector<Symbol> symbols;
};

// The words of one phrase as read, joined by blanks, with the box of each symbol and blank
// in image pixels: plain values, so that another process can hand them over.
struct ReadPhrase {
    std::string text;
    std::vector<TextPiece> pieces;

    bool operator==(const ReadPhrase&) const = default;
};

// A text cursor or a field's edge right beside a word reads as a bar glued to it.
void trimCursorBars(Word& word);

// Leaves out what Tesseract doubts, and what is a border or an icon rather than a word.
void keepLikelyWords(std::vector<std::vector<Word>>& lines);

// An icon at either end of a one-line label: it reads as one symbol (a plus, a star, an
// arrow) set apart from the words, and drags Tesseract's certainty about them down.
std::optional<cv::Rect> iconBesideDoubtfulLabel(const std::vector<std::vector<Word>>& lines);

// Splits a line's words into phrases where the gap between two is wider than the text is
// tall: a toolbar's buttons, a label and its value, table columns.
std::vector<std::vector<Word>> splitAtWideGaps(std::vector<Word> words);

// The rounded ends of a badge or a tag read as brackets: one at either end of the phrase that
// the phrase never closes or opens is the badge's edge.
void trimBadgeEdges(std::vector<Word>& phrase);

// One phrase: its words joined by blanks, each symbol and each blank with its box.
ReadPhrase phraseOf(const std::vector<Word>& words);

}  // namespace orlo::linux_backend
