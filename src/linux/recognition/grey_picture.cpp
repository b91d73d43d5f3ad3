/*
 * Checks that the buffer covers stride times height, then converts the RGBA pixels to one grey
 * channel.
 */
#include "linux/recognition/grey_picture.hpp"

#include <opencv2/imgproc.hpp>

namespace orlo::linux_backend {

std::optional<cv::Mat> greyOf(const Image& image) {
    if (image.empty() ||
        image.pixels.size() < image.stride * static_cast<std::size_t>(image.height))
        return std::nullopt;
    // Borrows the pixels without copying; cvtColor only reads them, despite the const_cast.
    const cv::Mat rgba(image.height, image.width, CV_8UC4,
                       const_cast<std::uint8_t*>(image.pixels.data()), image.stride);
    cv::Mat grey;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    return grey;
}

}  // namespace orlo::linux_backend
