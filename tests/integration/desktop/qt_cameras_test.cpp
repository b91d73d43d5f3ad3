// The Qt Multimedia cameras for real, as far as a machine without a camera allows: the
// device list, a device that is gone, and "Capture Camera" with no camera at all.

#include "linux/camera/qt_cameras.hpp"

#include <gtest/gtest.h>

#include "core/camera/camera_capture.hpp"
#include "desktop_test_support.hpp"
#include "fakes/fake_image_classifier.hpp"
#include "fakes/inline_task_runner.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/recording_system_sounds.hpp"

namespace orlo {
namespace {

using linux_backend::QtCameras;

// Holds on a machine with or without cameras: either the list is empty and there is no default, or
// the default is one of the listed devices.
TEST(QtCameras, ListsTheAttachedCamerasWithADefaultAmongThem) {
    ORLO_REQUIRE_X11();
    fakes::RecordingLogger logger;
    QtCameras cameras(logger);
    const std::vector<CameraDevice> attached = cameras.cameras();
    const std::optional<CameraDevice> preferred = cameras.defaultCamera();
    EXPECT_EQ(attached.empty(), !preferred.has_value());
    if (preferred) {
        EXPECT_NE(std::find(attached.begin(), attached.end(), *preferred), attached.end());
        for (const CameraDevice& camera : attached) EXPECT_FALSE(camera.name.empty());
    }
}

// A camera chosen earlier and unplugged since, or a path that is no camera: reported as
// gone on the next turn of the event loop, without ever starting.
TEST(QtCameras, ADeviceThatIsNotAttachedIsReportedAsDisconnected) {
    ORLO_REQUIRE_X11();
    fakes::RecordingLogger logger;
    QtCameras cameras(logger);
    // A device path with a high number, a path that exists but is no camera, and a text that is no
    // path at all must end the same way.
    for (const char* id : {"/dev/video99", "/dev/null", "no-such-camera"}) {
        bool started = false;
        std::optional<CameraPhoto> delivered;
        // The request is kept until the end of the pass, since dropping it would cancel the report
        // that the test waits for.
        auto request = cameras.takePhoto(
            {id, "Integrated Webcam"},
            {[&] { started = true; }, [&](CameraPhoto photo) { delivered = std::move(photo); }});
        EXPECT_FALSE(delivered) << "reported later, not inside the call";
        ASSERT_TRUE(testing::pumpUntil([&] { return delivered.has_value(); })) << id;
        EXPECT_FALSE(started) << id;
        EXPECT_FALSE(delivered->image) << id;
        EXPECT_EQ(delivered->problem, CameraProblem::disconnected) << id;
        // The detail has to name the device that was asked for, so that a message about it can be
        // traced to the right camera.
        EXPECT_NE(delivered->detail.find(id), std::string::npos) << delivered->detail;
    }
}

// The report for a missing device comes on a later turn of the event loop, so the request can be
// destroyed before it is due.
TEST(QtCameras, GivesUpQuietlyWhenTheRequestIsDropped) {
    ORLO_REQUIRE_X11();
    fakes::RecordingLogger logger;
    QtCameras cameras(logger);
    // Lives outside the inner block because the callback refers to it and would write to it if the
    // report still came.
    bool delivered = false;
    {
        // The callback for the start may be null; this device never gets that far.
        auto request = cameras.takePhoto({"/dev/video99", "Integrated Webcam"},
                                         {nullptr, [&](CameraPhoto) { delivered = true; }});
    }
    // Turns the loop long enough for a report that was still queued to arrive and fail the check.
    testing::pumpFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(delivered);
}

// Needs no display and no camera, as problemOf is static and works on the text alone. Words that
// match no known problem, such as a stream error, end as failed.
TEST(QtCameras, ThePlatformsWordsNameTheProblem) {
    const struct {
        const char* words;
        CameraProblem problem;
    } cases[] = {
        {"Device '/dev/video0' is busy", CameraProblem::inUse},
        {"Could not open device '/dev/video0' for reading and writing.: Permission denied",
         CameraProblem::noPermission},
        {"Cannot identify device '/dev/video3'.: No such file or directory",
         CameraProblem::disconnected},
        {"Internal data stream error.", CameraProblem::failed},
    };
    for (const auto& c : cases) EXPECT_EQ(QtCameras::problemOf(c.words), c.problem) << c.words;
}

// "Capture Camera" on this machine's real camera list: without any, the user hears why.
TEST(QtCameras, WithoutACameraCaptureCameraSaysSo) {
    ORLO_REQUIRE_X11();
    fakes::RecordingLogger logger;
    QtCameras cameras(logger);
    // With a camera attached the capture would go on to take a picture, and the expectations below
    // would not apply.
    if (!cameras.cameras().empty()) GTEST_SKIP() << "this machine has a camera";
    fakes::QueueMainThread mainThread;
    fakes::InlineTaskRunner runner;
    fakes::FakeImageClassifier classifier;
    fakes::MemoryPreferences preferences;
    Settings settings(preferences, logger);
    NavigationState navigation;
    fakes::RecordingSpeech speech;
    fakes::RecordingSystemSounds sounds;
    // Declared after everything it is given, so it is destroyed before those objects.
    CameraCapture capture(
        {mainThread, runner, cameras, classifier, settings, navigation, speech, sounds, logger});
    capture.takePicture();
    // Moves the fake main thread on by three seconds, so that a countdown that had wrongly begun
    // would show up in the spoken texts or the sounds.
    mainThread.advance(std::chrono::milliseconds(3000));
    // Exactly one message, and by way of the synthesizer: the list of spoken texts has to stay
    // empty.
    EXPECT_EQ(speech.synthesized(), std::vector<std::string>{"No camera available."});
    EXPECT_TRUE(speech.spoken().empty()) << "no countdown";
    EXPECT_TRUE(sounds.played.empty());
}

}  // namespace
}  // namespace orlo
