#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/support/image.hpp"

namespace orlo {

// A camera attached to the computer.
struct CameraDevice {
    std::string id;    // the platform's own handle, such as the device path
    std::string name;  // what the user sees and the `camera` setting holds
    friend bool operator==(const CameraDevice&, const CameraDevice&) = default;
};

// Why a camera gave no photo.
enum class CameraProblem {
    none,
    inUse,         // another program holds it
    noPermission,  // the device file may not be opened by this user
    disconnected,  // it is no longer attached
    failed,        // anything else; the detail says what
};

// One still photo, or why there is none.
struct CameraPhoto {
    std::optional<Image> image;
    CameraProblem problem = CameraProblem::none;
    std::string detail;  // the platform's own words, for the log
};

// A photo being taken; destroying it gives the camera back and drops whatever it would still
// deliver.
class PhotoRequest {
  public:
    virtual ~PhotoRequest() = default;
    PhotoRequest() = default;
    PhotoRequest(const PhotoRequest&) = delete;
    PhotoRequest& operator=(const PhotoRequest&) = delete;
};

// What a photo request reports, on the main thread: first that the camera is running (not
// when it cannot be opened), then the photo or the problem, once.
struct PhotoDelegate {
    std::function<void()> started;
    std::function<void(CameraPhoto)> finished;
};

// The cameras attached to the computer, and one still photo from one of them.
class Cameras {
  public:
    virtual ~Cameras() = default;
    Cameras() = default;
    Cameras(const Cameras&) = delete;
    Cameras& operator=(const Cameras&) = delete;

    // The attached cameras in the platform's order (possibly none). Main thread only.
    virtual std::vector<CameraDevice> cameras() = 0;
    // The one the desktop prefers, or nothing when none is attached. Main thread only.
    virtual std::optional<CameraDevice> defaultCamera() = 0;
    // Opens the camera and takes one still photo; returns at once. Main thread only.
    [[nodiscard]] virtual std::unique_ptr<PhotoRequest> takePhoto(const CameraDevice& camera,
                                                                  PhotoDelegate delegate) = 0;
};

}  // namespace orlo
