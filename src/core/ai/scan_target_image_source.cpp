#include "core/ai/scan_target_image_source.hpp"

namespace orlo {

std::shared_ptr<const Image> ScanTargetImageSource::captureTargetImage() {
    // The camera's last photo is the picture itself; no photo yet is not worth a word: the
    // user has not used the camera.
    if (navigation_.scanTarget == ScanTarget::camera) return navigation_.capturedImage;

    // The navigated result keeps its picture, area and names: an Ask only borrows the screen.
    const LocatedTarget target = capture_.locateTarget();
    if (target.cancelled) return nullptr;
    if (target.frame) {
        if (auto photo = capture_.photograph(*target.frame)) return photo->image;
    }
    speech_.speakWithSynthesizer(kFailedToAccess + target.appName + ", " + target.windowName);
    return nullptr;
}

}  // namespace orlo
