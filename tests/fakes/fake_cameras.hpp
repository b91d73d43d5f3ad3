#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cameras.hpp"
#include "platform/main_thread.hpp"

namespace orlo::fakes {

// Cameras that deliver the photos the test gives them, through the main thread like the real
// ones; a camera with a problem starts nothing and reports it. Records every request.
class FakeCameras final : public Cameras {
  public:
    explicit FakeCameras(MainThread& mainThread) : mainThread_(mainThread) {}

    std::vector<CameraDevice> cameras() override {
        ++listings;
        return attached;
    }
    std::optional<CameraDevice> defaultCamera() override { return defaultOne; }
    std::unique_ptr<PhotoRequest> takePhoto(const CameraDevice& camera,
                                            PhotoDelegate delegate) override {
        requested.push_back(camera);
        auto request = std::make_unique<Request>();
        const std::weak_ptr<int> alive = request->alive;
        CameraPhoto photo;
        if (const auto problem = problems.find(camera.id); problem != problems.end()) {
            photo.problem = problem->second;
            photo.detail = "fake device refused";
        } else if (const auto image = photos.find(camera.id); image != photos.end()) {
            photo.image = image->second;
        }
        const bool opens = photo.image.has_value();
        mainThread_.post([alive, delegate, opens, photo = std::move(photo)]() mutable {
            if (alive.expired()) return;
            if (opens) delegate.started();
            delegate.finished(std::move(photo));
        });
        return request;
    }

    // Attaches a camera that delivers the photo; the first one attached is the default.
    void attach(std::string id, std::string name, Image photo) {
        attached.push_back({id, name});
        if (!defaultOne) defaultOne = attached.back();
        photos[id] = std::move(photo);
    }

    std::vector<CameraDevice> attached;
    std::optional<CameraDevice> defaultOne;
    std::map<std::string, Image> photos;
    std::map<std::string, CameraProblem> problems;
    std::vector<CameraDevice> requested;
    int listings = 0;

  private:
    struct Request final : PhotoRequest {
        std::shared_ptr<int> alive = std::make_shared<int>(0);
    };
    MainThread& mainThread_;
};

}  // namespace orlo::fakes
