/*
 * Binds two commands to the objects that carry them out, keeping both registrations in handlers_
 * as long as the feature lives.
 */
#include "core/camera/camera_feature.hpp"

namespace orlo {

CameraFeature::CameraFeature(CameraFeatureServices s) : camera_(s.camera), realtime_(s.realtime) {
    handlers_.push_back(
        s.commands.handle(CommandId::captureCamera, [this] { camera_.takePicture(); }));
    handlers_.push_back(s.commands.handle(CommandId::realtimeOcr, [this] { realtime_.toggle(); }));
}

}  // namespace orlo
