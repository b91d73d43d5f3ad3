#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/feedback/speech_output.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/settings/settings.hpp"
#include "core/support/feature_tasks.hpp"
#include "core/support/logger.hpp"
#include "core/support/task_runner.hpp"
#include "platform/cameras.hpp"
#include "platform/image_classifier.hpp"
#include "platform/system_sounds.hpp"

namespace orlo {

inline constexpr const char* kNoCameraAvailable = "No camera available.";
inline constexpr const char* kCameraBefore = "The camera ";
inline constexpr const char* kCameraCannotOpenAfter = " cannot be opened: ";
inline constexpr const char* kCameraInUse = "it is in use by another program.";
inline constexpr const char* kCameraNoPermission =
    "Orlo has no permission to use it (the device's file permissions forbid it).";
inline constexpr const char* kCameraDisconnected = "it is no longer connected.";
inline constexpr const char* kCameraTookNoPhotoAfter = " took no photo.";

// What the camera capture works with.
struct CameraCaptureServices {
    MainThread& mainThread;      // the platform's: the analysis may finish after the feature
    TaskRunner& analysisRunner;  // where the photo is classified, off the main thread
    Cameras& cameras;
    ImageClassifier& classifier;
    Settings& settings;
    NavigationState& navigation;
    SpeechOutput& speech;
    SystemSounds& sounds;
    Logger& logger;
};

// "Capture Camera": counts down aloud, takes one still photo with the chosen camera, says
// what it shows and makes it the latest picture, for Ask, Explore and "Save Latest Image".
// Main thread only.
class CameraCapture {
  public:
    explicit CameraCapture(CameraCaptureServices services);

    // Starts the countdown; a photo still pending is given up for the new one.
    void takePicture();

  private:
    void countDown(int from, const CameraDevice& camera);
    void shoot(const CameraDevice& camera);
    void photoTaken(const std::string& cameraName, CameraPhoto photo);
    void analyse(std::shared_ptr<const Image> photo);

    CameraCaptureServices s_;
    FeatureTasks tasks_;
    std::unique_ptr<Timer> countdown_;
    std::unique_ptr<PhotoRequest> request_;
    std::uint64_t requests_ = 0;  // counts the photos asked for; only the last one counts
};

// The camera the `camera` setting names (the first of that name), else the default one.
std::optional<CameraDevice> chosenCamera(Cameras& cameras, const std::string& setting);

}  // namespace orlo
