#include "linux/recognition/picture_runs.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "linux/recognition/grey_picture.hpp"

namespace orlo::linux_backend {
namespace {

// Runs are scaled up to about this height: measured on the sample set, twice the size of
// ordinary 9-10 pt screen text reads as well as three times and faster; tiny text gets three
// times, headings stay as they are.
constexpr int kTargetLineHeight = 28;
constexpr int kMaxScale = 4;
// Paper added around the picture before its runs are found.
constexpr int kEdgePadding = 4;

int chosenScale(int requested, int lineHeight) {
    if (requested > 0) return requested;
    const int scale = static_cast<int>(
        std::lround(static_cast<double>(kTargetLineHeight) / std::max(1, lineHeight)));
    return std::clamp(scale, 1, kMaxScale);
}

}  // namespace

PictureRuns findPictureRuns(const Image& image) {
    PictureRuns found;
    found.imageSize = {image.width, image.height};
    const auto grey = greyOf(image);
    if (!grey) return found;
    found.page = withPaperBorder(*grey, kEdgePadding);
    found.runs = findTextRuns(found.page);
    return found;
}

std::vector<std::size_t> PictureRuns::largestFirst() const {
    std::vector<std::size_t> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return runs[a].box.area() > runs[b].box.area();
    });
    return order;
}

ReadableCrop PictureRuns::crop(std::size_t run, int requestedScale) const {
    const TextRun& text = runs[run];
    ReadableCrop prepared = readableCrop(page, text, chosenScale(requestedScale, text.lineHeight));
    prepared.origin -= cv::Point(kEdgePadding, kEdgePadding);
    return prepared;
}

double PictureRuns::glyphCells() const {
    double cells = 0;
    for (const TextRun& run : runs)
        cells += static_cast<double>(run.box.width) / std::max(1, run.lineHeight);
    return cells;
}

}  // namespace orlo::linux_backend
