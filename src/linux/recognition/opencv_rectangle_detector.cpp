#include "linux/recognition/opencv_rectangle_detector.hpp"

#include <algorithm>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "linux/recognition/grey_picture.hpp"

namespace orlo::linux_backend {
namespace {

constexpr std::size_t kMaxRectangles = 1000;
// A grey step of this size between neighbouring pixels is an edge; faint field borders on
// light themes clear it.
constexpr int kRectangleEdgeStep = 24;
// Smaller outlines are parts of glyphs and icon details, not controls.
constexpr int kMinSide = 8;
// An outline must fill this share of its bounding box to count as a rectangle; rounded
// corners stay above it, circles and glyph shapes fall below.
constexpr double kMinFill = 0.85;
// Controls up to this size hold at most an icon, which is not a control of its own.
constexpr int kSmallControl = 64;

bool nearDuplicate(const cv::Rect& a, const cv::Rect& b) {
    // The inner and outer edge of a border three pixels thick lie five pixels apart.
    const int tolerance =
        std::max(6, static_cast<int>(0.12 * std::min({a.width, a.height, b.width, b.height})));
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
           std::abs(a.br().x - b.br().x) <= tolerance && std::abs(a.br().y - b.br().y) <= tolerance;
}

bool insideSmallControl(const cv::Rect& inner, const cv::Rect& outer) {
    return outer.width <= kSmallControl && outer.height <= kSmallControl &&
           (inner & outer) == inner;
}

}  // namespace

std::optional<std::vector<Rect>> OpenCvRectangleDetector::detectRectangles(const Image& image) {
    std::vector<Rect> result;
    const auto grey = greyOf(image);
    if (!grey) return result;
    const cv::Mat& gray = *grey;
    cv::Mat gradient;
    cv::morphologyEx(gray, gradient, cv::MORPH_GRADIENT,
                     cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    const cv::Mat edges = gradient > kRectangleEdgeStep;

    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Rect> boxes;
    for (const auto& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        if (box.width < kMinSide || box.height < kMinSide) continue;
        // The outline of the whole picture is the window, not a control in it.
        if (box.width >= image.width - 2 && box.height >= image.height - 2) continue;
        if (cv::contourArea(contour) < kMinFill * box.area()) continue;
        boxes.push_back(box);
    }
    // Largest first, so that a border's outer edge stands for its inner one and a small
    // button for the icon in it; ties broken by place for a stable order.
    std::sort(boxes.begin(), boxes.end(), [](const cv::Rect& a, const cv::Rect& b) {
        return std::make_tuple(-a.area(), a.y, a.x, a.width) <
               std::make_tuple(-b.area(), b.y, b.x, b.width);
    });
    std::vector<cv::Rect> kept;
    for (const auto& box : boxes) {
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const cv::Rect& other) {
            return nearDuplicate(box, other) || insideSmallControl(box, other);
        });
        if (!covered) kept.push_back(box);
        if (kept.size() == kMaxRectangles) break;
    }
    std::sort(kept.begin(), kept.end(), [](const cv::Rect& a, const cv::Rect& b) {
        return std::make_tuple(a.y, a.x, a.height, a.width) <
               std::make_tuple(b.y, b.x, b.height, b.width);
    });
    const double width = image.width;
    const double height = image.height;
    for (auto box : kept) {
        // The edge band reaches a pixel beyond the border's ink on every side.
        box = cv::Rect(box.x + 1, box.y + 1, box.width - 2, box.height - 2);
        result.push_back({box.x / width, (height - box.y - box.height) / height, box.width / width,
                          box.height / height});
    }
    return result;
}

}  // namespace orlo::linux_backend
