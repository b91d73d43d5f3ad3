#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace orlo::linux_backend {

// One run of glyphs on one text line, close enough together to be read as one phrase.
struct TextRun {
    cv::Rect box;    // in image pixels
    cv::Mat glyphs;  // 8-bit mask of the run's glyph pixels, the size of box
    int lineHeight;  // height of the run's tallest glyph cluster
};

// The picture inside a border of its most frequent edge grey, so that glyphs cut off at the
// picture's edge still show their outline there (a screen reader's cursor box is cut tight).
cv::Mat withPaperBorder(const cv::Mat& gray, int width);

// Finds the runs of text on a screenshot: glyph clusters from the image's edges, with the
// straight strokes of field borders, separators and grid lines taken out, joined along each
// text line while the gaps stay narrow. Runs come top to bottom, then left to right.
std::vector<TextRun> findTextRuns(const cv::Mat& gray);

// A run's picture prepared for Tesseract, and where it came from.
struct ReadableCrop {
    cv::Mat image;     // 8-bit grey
    cv::Point origin;  // image pixel at the crop's top left corner
    int scale = 1;     // crop pixels per image pixel
};

// The run as Tesseract reads best: dark text on a light, uniform background (light-on-dark
// text inverted), contrast stretched, everything but the run's glyphs blanked out, scaled up
// `scale` times, with a margin around it.
ReadableCrop readableCrop(const cv::Mat& gray, const TextRun& run, int scale);

}  // namespace orlo::linux_backend
