/*
 * Counts down aloud from three, asks for one photo, then has it classified and the result spoken.
 * takePicture picks the camera and starts countDown, which ends in shoot; the photo goes on to
 * photoTaken and analyse. Timer steps, photo and classes come back through tasks_, and only the
 * classifying goes to analysisRunner. requests_ ties a photo to the command that asked for it.
 */
#include "core/camera/camera_capture.hpp"

#include <cassert>
#include <chrono>

#include "core/camera/photo_analysis.hpp"

namespace orlo {
namespace {

constexpr auto kCountdownStep = std::chrono::seconds(1);
constexpr const char* kPhotoTaken = "photo captured";

std::string problemWords(CameraProblem problem) {
    switch (problem) {
        case CameraProblem::inUse:
            return kCameraInUse;
        case CameraProblem::noPermission:
            return kCameraNoPermission;
        case CameraProblem::disconnected:
            return kCameraDisconnected;
        // Neither has wording of its own, so photoTaken falls back to the plain no-photo message.
        case CameraProblem::none:
        case CameraProblem::failed:
            break;
    }
    return "";
}

}  // namespace

std::optional<CameraDevice> chosenCamera(Cameras& cameras, const std::string& setting) {
    for (const CameraDevice& camera : cameras.cameras())
        if (camera.name == setting) return camera;
    // Also reached when the setting matches no listed camera. The result may be empty, which
    // takePicture checks.
    return cameras.defaultCamera();
}

CameraCapture::CameraCapture(CameraCaptureServices services)
    : s_(services), tasks_(s_.mainThread) {}

void CameraCapture::takePicture() {
    assert(s_.mainThread.isCurrent());
    countdown_.reset();
    request_.reset();
    // A photo of the previous command may already have posted its result. If that photo was number
    // 2, the count is now 3 and the check in shoot drops it.
    ++requests_;
    const auto camera = chosenCamera(s_.cameras, s_.settings.camera);
    if (!camera) {
        s_.speech.speakWithSynthesizer(kNoCameraAvailable);
        return;
    }
    countDown(3, *camera);
}

// Each step speaks, then schedules the next: 3 at once, 2 after one second, 1 after two, and the
// photo is requested right then.
void CameraCapture::countDown(int from, const CameraDevice& camera) {
    s_.speech.speak(std::to_string(from), Announcement::interruptible);
    // No pause after "1": the camera opens at once.
    if (from == 1) {
        countdown_.reset();
        shoot(camera);
        return;
    }
    countdown_ =
        tasks_.postDelayed(kCountdownStep, [this, from, camera] { countDown(from - 1, camera); });
}

void CameraCapture::shoot(const CameraDevice& camera) {
    PhotoDelegate delegate;
    delegate.started = [this, name = camera.name] {
        s_.speech.speak(name, Announcement::interruptible);
    };
    const std::uint64_t request = ++requests_;
    delegate.finished = [this, name = camera.name, request](CameraPhoto photo) {
        // The request is done; it goes after this call, not inside it. A newer command may
        // have replaced it meanwhile.
        tasks_.post([this, name, request, photo = std::move(photo)]() mutable {
            if (request != requests_) return;
            request_.reset();
            photoTaken(name, std::move(photo));
        });
    };
    request_ = s_.cameras.takePhoto(camera, std::move(delegate));
}

void CameraCapture::photoTaken(const std::string& cameraName, CameraPhoto photo) {
    if (!photo.image || photo.image->empty()) {
        const std::string words = problemWords(photo.problem);
        // Said in full: the user pressed the key and waits for a photo.
        const std::string message =
            words.empty() ? kCameraBefore + cameraName + kCameraTookNoPhotoAfter
                          : kCameraBefore + cameraName + kCameraCannotOpenAfter + words;
        s_.speech.speak(message, Announcement::mustHear);
        s_.logger.log(message + (photo.detail.empty() ? "" : " (" + photo.detail + ")"));
        return;
    }
    s_.logger.log(kPhotoTaken);
    s_.sounds.play(SystemSound::shutter);
    // Shared and const because the navigation state and the analysis hold the same picture: a
    // later photo can replace capturedImage while the classifier still reads this one.
    auto image = std::make_shared<const Image>(std::move(*photo.image));
    s_.navigation.scanTarget = ScanTarget::camera;
    s_.navigation.appName = cameraName;
    s_.navigation.capturedImage = image;
    analyse(std::move(image));
}

void CameraCapture::analyse(std::shared_ptr<const Image> photo) {
    // The runner's task works with its own captures; `this` is dereferenced only in the posted
    // task, not while classifying.
    s_.analysisRunner.run(
        [photo = std::move(photo), &classifier = s_.classifier, poster = tasks_.poster(), this] {
            auto classes = classifier.classify(*photo);
            poster.post([this, classes = std::move(classes)] {
                reportClasses(classes, s_.speech, s_.logger);
            });
        });
}

}  // namespace orlo
