#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

#include "core/support/image.hpp"
#include "linux/recognition/screen_text_layout.hpp"

namespace orlo::linux_backend {

// A picture's runs of text, found on its grey copy inside a paper border.
struct PictureRuns {
    cv::Mat page;  // grey, with the border
    cv::Size imageSize;
    std::vector<TextRun> runs;  // in page pixels

    // The indices of the runs, largest first: shared out in this order, no reader is left with
    // a long one at the end.
    std::vector<std::size_t> largestFirst() const;
    // About how many glyphs the runs hold: Tesseract's line reader works through a run in steps
    // of a fixed share of its height, so its work grows with this.
    double glyphCells() const;
    // The run prepared for reading, scaled `requestedScale` times, or by its text height for 0;
    // its origin in picture pixels.
    ReadableCrop crop(std::size_t run, int requestedScale) const;
};

// Nothing to read in an empty picture or one whose pixels fall short of its size.
PictureRuns findPictureRuns(const Image& image);

}  // namespace orlo::linux_backend
