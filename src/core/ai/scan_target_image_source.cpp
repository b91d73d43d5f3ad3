#include "core/ai/scan_target_image_source.hpp"

namespace orlo {

std::shared_ptr<const Image> ScanTargetImageSource::captureTargetImage() {
    std::optional<Rect> frame;
    switch (navigation_.scanTarget) {
        case ScanTarget::window:
            frame = capture_.windowTargetRect();
            break;
        case ScanTarget::voiceOverCursor:
            frame = capture_.voiceOverCursorRect();
            break;
        case ScanTarget::camera:
            // No photo yet is not worth a word: the user has not used the camera.
            return navigation_.capturedImage;
    }
    if (frame) {
        if (auto image =
                capture_.captureScreenRect({frame->x, frame->y}, {frame->width, frame->height})) {
            return image;
        }
    }
    speech_.speakWithSynthesizer(kFailedToAccess + navigation_.appName + ", " +
                                 navigation_.windowName);
    return nullptr;
}

}  // namespace orlo
