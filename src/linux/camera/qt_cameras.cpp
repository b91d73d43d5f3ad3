/*
 * Lists the video inputs Qt Multimedia knows and takes one still photo per request. takePhoto
 * first tests the device file and then looks the id up among the attached inputs. If either step
 * fails, the caller gets a request that reports the problem from the event loop; otherwise a
 * QtPhotoRequest drives camera, capture and timer through signals. Both kinds answer through the
 * same delegate, so refusals and failures arrive in one place. Destroying a request ends its
 * connections, and its delegate hears nothing more.
 */
#include "linux/camera/qt_cameras.hpp"

#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace orlo::linux_backend {
namespace {

// A camera that has not delivered by then never will (a device that hangs in its driver).
constexpr auto kPhotoTimeLimit = std::chrono::seconds(15);

// takePhoto finds the device again by this same conversion of the id, so the two must stay alike.
CameraDevice deviceOf(const QCameraDevice& device) {
    return {device.id().toStdString(), device.description().toStdString()};
}

Image imageOf(const QImage& picture) {
    // RGBA8888 fixes the byte order in memory as red, green, blue, alpha on any host, whatever
    // format the camera delivered.
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    Image image;
    image.width = rgba.width();
    image.height = rgba.height();
    // The buffer is copied as one block below, so the stride has to be Qt's own bytes per line,
    // including whatever padding a row may have.
    image.stride = static_cast<std::size_t>(rgba.bytesPerLine());
    const auto* bits = rgba.constBits();
    image.pixels.assign(bits, bits + rgba.sizeInBytes());
    return image;
}

// Checked before the camera is opened, where GStreamer's own error would only say that the
// pipeline failed.
std::optional<CameraPhoto> deviceFileProblem(const std::string& id) {
    // The prefix has to stand at position 0. An id of another form names no file that could be
    // tested, so it goes on to the device lookup.
    if (id.rfind("/dev/", 0) != 0) return std::nullopt;
    if (access(id.c_str(), R_OK | W_OK) == 0) return std::nullopt;
    // Kept at once, because the string building below may change errno.
    const int error = errno;
    CameraPhoto photo;
    photo.detail = id + ": " + std::strerror(error);
    // A missing file (ENOENT) means the camera was unplugged, EACCES or EPERM a lack of rights;
    // another error, such as EIO, stays a plain failure.
    photo.problem = error == ENOENT                     ? CameraProblem::disconnected
                    : error == EACCES || error == EPERM ? CameraProblem::noPermission
                                                        : CameraProblem::failed;
    return photo;
}

// One photo: the camera runs until the capture is ready, takes one still, and stops.
class QtPhotoRequest final : public PhotoRequest {
  public:
    // The signals are connected before the camera starts, so that one emitted during start() is
    // not lost.
    QtPhotoRequest(const QCameraDevice& device, PhotoDelegate delegate, Logger& logger)
        : delegate_(std::move(delegate)), logger_(logger), camera_(device) {
        session_.setCamera(&camera_);
        session_.setImageCapture(&capture_);
        QObject::connect(&camera_, &QCamera::errorOccurred, &context_,
                         [this](QCamera::Error, const QString& words) { failed(words); });
        QObject::connect(
            &capture_, &QImageCapture::errorOccurred, &context_,
            [this](int, QImageCapture::Error, const QString& words) { failed(words); });
        QObject::connect(&camera_, &QCamera::activeChanged, &context_, [this](bool active) {
            // Reported once, even if the camera goes inactive and active again.
            if (active && !started_) {
                started_ = true;
                if (delegate_.started) delegate_.started();
            }
        });
        QObject::connect(&capture_, &QImageCapture::readyForCaptureChanged, &context_,
                         [this](bool ready) {
                             // The capture becomes ready again after a still; asked_ keeps that
                             // from taking a second one.
                             if (ready && !asked_) {
                                 asked_ = true;
                                 capture_.capture();
                             }
                         });
        QObject::connect(&capture_, &QImageCapture::imageCaptured, &context_,
                         [this](int, const QImage& picture) {
                             CameraPhoto photo;
                             if (picture.isNull()) {
                                 photo.problem = CameraProblem::failed;
                                 photo.detail = "the camera delivered an empty picture";
                             } else {
                                 photo.image = imageOf(picture);
                             }
                             finish(std::move(photo));
                         });
        // Runs from before the camera starts, so the limit covers opening the device as well as
        // the capture.
        timeLimit_.setSingleShot(true);
        QObject::connect(&timeLimit_, &QTimer::timeout, &context_, [this] {
            failed(QStringLiteral("no picture within %1 seconds").arg(kPhotoTimeLimit.count()));
        });
        timeLimit_.start(kPhotoTimeLimit);
        camera_.start();
        // A camera that is ready at once announces nothing.
        if (capture_.isReadyForCapture() && !asked_) {
            // Set before capture(), so that a change of readiness during the call does not ask
            // again.
            asked_ = true;
            capture_.capture();
        }
    }
    ~QtPhotoRequest() override {
        done_ = true;  // given up: stopping must not report a failure
        camera_.stop();
    }

  private:
    // The words serve twice: as the detail that is logged and as the text the problem is derived
    // from.
    void failed(const QString& words) {
        CameraPhoto photo;
        photo.detail = words.toStdString();
        photo.problem = QtCameras::problemOf(photo.detail);
        finish(std::move(photo));
    }
    // The first outcome wins: an error that follows the time limit, say, finds done_ set and is
    // dropped. done_ is set before the camera stops because stopping may itself emit signals that
    // lead back here. The callback comes last, when timer and camera are already stopped.
    void finish(CameraPhoto photo) {
        if (done_) return;
        done_ = true;
        timeLimit_.stop();
        camera_.stop();
        if (!photo.detail.empty()) logger_.log("Camera: " + photo.detail);
        if (delegate_.finished) delegate_.finished(std::move(photo));
    }

    PhotoDelegate delegate_;
    Logger& logger_;
    QCamera camera_;
    QImageCapture capture_;
    QMediaCaptureSession session_;
    QTimer timeLimit_;
    // These flags go from false to true and are not reset, so a request starts, captures and
    // finishes at most once.
    bool started_ = false;
    bool asked_ = false;
    bool done_ = false;
    QObject context_;  // last: the connections end with it, before the members they use
};

// A request that fails before any camera is opened; reports on the next turn of the event
// loop, as a real one would.
class RefusedPhotoRequest final : public PhotoRequest {
  public:
    RefusedPhotoRequest(CameraPhoto photo, PhotoDelegate delegate) {
        // With context_ as the receiver, a request destroyed before the event loop turns cancels
        // its report.
        QTimer::singleShot(0, &context_,
                           [photo = std::move(photo), delegate = std::move(delegate)]() mutable {
                               if (delegate.finished) delegate.finished(std::move(photo));
                           });
    }

  private:
    QObject context_;
};

}  // namespace

// Looks for fragments in lower-cased text, and the first match wins: words with both "busy" and
// "permission" give inUse. The time limit's "no picture within 15 seconds" matches nothing and
// gives failed.
CameraProblem QtCameras::problemOf(const std::string& platformWords) {
    const QString words = QString::fromStdString(platformWords).toLower();
    if (words.contains("busy") || words.contains("in use")) return CameraProblem::inUse;
    if (words.contains("permission") || words.contains("not permitted"))
        return CameraProblem::noPermission;
    if (words.contains("no such") || words.contains("not found") || words.contains("not exist"))
        return CameraProblem::disconnected;
    return CameraProblem::failed;
}

std::vector<CameraDevice> QtCameras::cameras() {
    std::vector<CameraDevice> devices;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        devices.push_back(deviceOf(device));
    return devices;
}

std::optional<CameraDevice> QtCameras::defaultCamera() {
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    // A null device is Qt's way of saying that there is no video input.
    if (device.isNull()) return std::nullopt;
    return deviceOf(device);
}

// Each path returns a request, so a failure reaches the caller through the delegate and not as a
// null pointer.
std::unique_ptr<PhotoRequest> QtCameras::takePhoto(const CameraDevice& camera,
                                                   PhotoDelegate delegate) {
    if (auto problem = deviceFileProblem(camera.id)) {
        // Logged here because a refused request, unlike a QtPhotoRequest, writes no log line.
        logger_.log("Camera: " + problem->detail);
        return std::make_unique<RefusedPhotoRequest>(std::move(*problem), std::move(delegate));
    }
    // The inputs are listed anew for each photo, since the caller's CameraDevice may date from
    // before a camera was unplugged.
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        if (device.id().toStdString() == camera.id)
            return std::make_unique<QtPhotoRequest>(device, std::move(delegate), logger_);
    }
    // Reached when the id passed the file test, or was exempt from it, but Qt does not list it.
    CameraPhoto gone;
    gone.problem = CameraProblem::disconnected;
    gone.detail = camera.id + " is not among the attached cameras";
    logger_.log("Camera: " + gone.detail);
    return std::make_unique<RefusedPhotoRequest>(std::move(gone), std::move(delegate));
}

}  // namespace orlo::linux_backend
