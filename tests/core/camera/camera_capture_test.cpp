/*
 * Runs the camera command through the whole application on fakes, then tests the report of
 * recognized classes by itself. Time is simulated: the tests press the hot key, advance the main
 * loop's clock by hand and settle the queued work, then compare what was spoken, logged, requested
 * from the camera and left in the navigation state. Cameras, classifier results and menu choices
 * must be set on the fake platform before the step that uses them. The last test needs no
 * application and calls reportClasses directly with a recording speaker and logger.
 */
#include <gtest/gtest.h>

#include "core/app/orlo_world.hpp"
#include "core/camera/photo_analysis.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_speech.hpp"

namespace orlo {
namespace {

using Strings = std::vector<std::string>;
using std::chrono::milliseconds;

// A photo of the given size whose pixels tell the cameras apart.
Image photo(int width, int height, std::uint8_t shade) {
    Image image = Image::blank(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), shade);
    return image;
}

// "Capture Camera" in the whole application on the fake desktop.
struct CameraCaptureTest : ::testing::Test, testing_support::OrloWorld {
    CameraCaptureTest() { start(); }

    // Presses the key and lets the countdown run out, the photo arrive and be analysed.
    void takePhoto() {
        ASSERT_TRUE(pressAndSettle("Capture Camera"));
        // "3" is said at the press, "2" after 1000 ms and "1" after 2000 ms, so two seconds cover
        // all three numbers.
        platform.main.advance(milliseconds(2000));
        platform.settle();
    }
    Strings heardSince(std::size_t count) const {
        // Needs count to be no larger than the number of utterances. Tests pass 1 to skip the
        // greeting spoken at the start.
        const Strings all = platform.heard();
        return Strings(all.begin() + static_cast<long>(count), all.end());
    }
};

TEST_F(CameraCaptureTest, CountsDownNamesTheCameraAndSaysWhatThePhotoShows) {
    platform.camera.attach("/dev/video0", "Integrated Webcam", photo(640, 480, 0x40));
    // "cat" has the highest confidence but is marked as not dependable, so it must be missing from
    // both the speech and the log below.
    platform.imageClassifier.result = std::vector<Classification>{
        {"face", 0.8F, true}, {"dark", 0.6F, true}, {"cat", 0.9F, false}};

    ASSERT_TRUE(pressAndSettle("Capture Camera"));
    EXPECT_EQ(heardSince(1), Strings{"3"});
    // 999 ms and then 1 ms pin the step to exactly one second: "2" may come neither earlier nor
    // later.
    platform.main.advance(milliseconds(999));
    EXPECT_EQ(heardSince(1), Strings{"3"}) << "one second between the numbers";
    platform.main.advance(milliseconds(1));
    EXPECT_EQ(heardSince(1), (Strings{"3", "2"}));
    EXPECT_TRUE(platform.camera.requested.empty()) << "the camera opens after \"1\"";
    platform.main.advance(milliseconds(1000));
    platform.settle();
    // The camera's name comes after the countdown and before the classes. The trailing comma and
    // space belong to the spoken text.
    EXPECT_EQ(heardSince(1), (Strings{"3", "2", "1", "Integrated Webcam", "face, dark, "}));
    EXPECT_EQ(platform.systemSounds.played.back(), SystemSound::shutter);
    EXPECT_TRUE(platform.log.contains("Classes: [(\"face\", 0.8), (\"dark\", 0.6)]"));

    // The photo is the latest picture, for Ask, Explore and "Save Latest Image".
    const NavigationState& nav = orlo.navigation();
    EXPECT_EQ(nav.scanTarget, ScanTarget::camera);
    EXPECT_EQ(nav.appName, "Integrated Webcam");
    ASSERT_TRUE(nav.capturedImage);
    EXPECT_EQ(nav.capturedImage->width, 640);
    EXPECT_EQ(platform.imageClassifier.shown, (std::vector<std::pair<int, int>>{{640, 480}}));
    // Pressing Ask right after the photo must reuse it, so no screen capture may be requested.
    ASSERT_TRUE(pressAndSettle("Ask"));
    EXPECT_TRUE(platform.screenCapture.requested.empty()) << "Ask describes the photo";
}

TEST_F(CameraCaptureTest, TheSettingChoosesTheCameraElseTheDefaultOneIsUsed) {
    platform.camera.attach("/dev/video0", "Integrated Webcam", photo(64, 48, 1));
    platform.camera.attach("/dev/video2", "USB Camera", photo(32, 24, 2));
    platform.camera.attach("/dev/video4", "USB Camera", photo(16, 12, 3));
    const struct {
        const char* setting;
        const char* used;
    } cases[] = {
        {"USB Camera", "/dev/video2"},  // the first of two with that name
        {"Unknown", "/dev/video0"},     // never chosen
        {"Unplugged Camera", "/dev/video0"},
    };
    for (const auto& c : cases) {
        // The setting holds a camera's name, not its device path, which is why two cameras called
        // "USB Camera" need a rule for which one wins.
        orlo.settings().camera = c.setting;
        // The application lives on through all cases, so old requests are dropped to let the size
        // check count this photo alone.
        platform.camera.requested.clear();
        takePhoto();
        ASSERT_EQ(platform.camera.requested.size(), 1u) << c.setting;
        EXPECT_EQ(platform.camera.requested[0].id, c.used) << c.setting;
    }
}

TEST_F(CameraCaptureTest, WithoutACameraItSaysSoAndChangesNothing) {
    ASSERT_TRUE(pressAndSettle("Capture Camera"));
    // Longer than the whole countdown, so a number spoken late would still show up in the list
    // below.
    platform.main.advance(milliseconds(3000));
    platform.settle();
    EXPECT_EQ(heardSince(1), Strings{"No camera available."});
    EXPECT_TRUE(platform.log.contains("Speak with synthesizer: No camera available."));
    // The scan target is still the window and no picture is kept, as before the press.
    EXPECT_EQ(orlo.navigation().scanTarget, ScanTarget::window);
    EXPECT_FALSE(orlo.navigation().capturedImage);
}

TEST_F(CameraCaptureTest, ACameraThatCannotBeOpenedIsSaidInPlainWords) {
    platform.camera.attach("/dev/video0", "Integrated Webcam", photo(64, 48, 1));
    const struct {
        CameraProblem problem;
        const char* said;
    } cases[] = {
        {CameraProblem::inUse,
         "The camera Integrated Webcam cannot be opened: it is in use by another program."},
        {CameraProblem::noPermission,
         "The camera Integrated Webcam cannot be opened: Orlo has no permission to use it (the "
         "device's file permissions forbid it)."},
        {CameraProblem::disconnected,
         "The camera Integrated Webcam cannot be opened: it is no longer connected."},
        {CameraProblem::failed, "The camera Integrated Webcam took no photo."},
    };
    for (const auto& c : cases) {
        // Replaces the problem of the previous case for the same device, so each round fails in
        // its own way.
        platform.camera.problems["/dev/video0"] = c.problem;
        takePhoto();
        EXPECT_EQ(lastHeard(), c.said);
        // The log gets the spoken sentence plus the device's own detail in parentheses; the user
        // hears the sentence without it.
        EXPECT_TRUE(platform.log.contains(std::string(c.said) + " (fake device refused)"));
    }
    EXPECT_FALSE(orlo.navigation().capturedImage);
    EXPECT_TRUE(platform.imageClassifier.shown.empty());
    // The error sentences contain the name too, so this is about the name spoken by itself.
    EXPECT_EQ(timesHeard("Integrated Webcam"), 0u) << "a camera that did not start is not named";
}

// A second press restarts the countdown; the first photo never arrives.
TEST_F(CameraCaptureTest, APressDuringTheCountdownStartsItAgain) {
    platform.camera.attach("/dev/video0", "Integrated Webcam", photo(64, 48, 1));
    ASSERT_TRUE(pressAndSettle("Capture Camera"));
    // At 1500 ms "3" and "2" have been said and "1" is due 500 ms later; the second press must
    // cancel it.
    platform.main.advance(milliseconds(1500));
    ASSERT_TRUE(pressAndSettle("Capture Camera"));
    platform.main.advance(milliseconds(2000));
    platform.settle();
    // The second countdown says "2" and "1" at 2500 and 3500 ms of total time. An old timer still
    // running would add an extra "1" and a second camera request.
    EXPECT_EQ(heardSince(1), (Strings{"3", "2", "3", "2", "1", "Integrated Webcam", "Unknown"}));
    EXPECT_EQ(platform.camera.requested.size(), 1u);
}

TEST_F(CameraCaptureTest, ChooseCameraListsTheCamerasAndStoresTheChoice) {
    platform.camera.attach("/dev/video0", "Integrated Webcam", photo(64, 48, 1));
    // The choice is queued before the press because the menu asks for it while the press is being
    // handled. It is queued again for the second visit.
    platform.menu.choices.push_back("Choose Camera...");
    ASSERT_TRUE(pressAndSettle("Settings"));
    EXPECT_TRUE(platform.alerts.shown.empty()) << "one camera: nothing to choose";

    platform.camera.attach("/dev/video2", "USB Camera", photo(32, 24, 2));
    // The buttons follow the order of the cameras, so the first button plus one picks the second
    // camera, "USB Camera".
    platform.alerts.answers.push_back({kFirstButton + 1, ""});
    platform.menu.choices.push_back("Choose Camera...");
    ASSERT_TRUE(pressAndSettle("Settings"));
    ASSERT_EQ(platform.alerts.shown.size(), 1u);
    EXPECT_EQ(platform.alerts.shown[0].message, "Camera");
    EXPECT_EQ(platform.alerts.shown[0].informativeText, "Choose a camera for Orlo to use.");
    EXPECT_EQ(platform.alerts.shown[0].buttons, (Strings{"Integrated Webcam", "USB Camera"}));
    EXPECT_EQ(platform.prefs.stringValue("camera"), "USB Camera");
    takePhoto();
    // The choice applies to the next photo without a restart.
    EXPECT_EQ(platform.camera.requested.back().id, "/dev/video2");
}

TEST(PhotoAnalysis, SpeaksTheFiveMostConfidentDependableClassesAndLogsThemAll) {
    const auto classes = [](std::initializer_list<std::pair<const char*, float>> entries,
                            bool dependable = true) {
        std::vector<Classification> list;
        for (const auto& [name, confidence] : entries)
            list.push_back({name, confidence, dependable});
        return list;
    };
    // Out of order and two more than the five that are spoken: "f" and "g" must appear in the log
    // but not in the speech.
    std::vector<Classification> seven = classes({{"c", 0.7F},
                                                 {"a", 0.9F},
                                                 {"g", 0.3F},
                                                 {"e", 0.5F},
                                                 {"b", 0.8F},
                                                 {"f", 0.4F},
                                                 {"d", 0.6F}});
    // Sure of itself, but not dependable: left out even from the top five.
    seven.push_back({"mirage", 0.95F, false});
    const struct {
        // No value and an empty list differ: without a value nothing is said or logged, while an
        // empty list is spoken as "Unknown" and logged as "Classes: []".
        std::optional<std::vector<Classification>> classes;
        std::string spoken;  // returned
        Strings heard;
        std::optional<std::string> logged;
    } cases[] = {
        {seven,
         "a, b, c, d, e, ",
         {"a, b, c, d, e, "},
         "Classes: [(\"a\", 0.9), (\"b\", 0.8), (\"c\", 0.7), (\"d\", 0.6), (\"e\", 0.5), "
         "(\"f\", 0.4), (\"g\", 0.3)]"},
        {classes({{"x", 0.9F}}, false), "", {"Unknown"}, "Classes: []"},
        {std::vector<Classification>{}, "", {"Unknown"}, "Classes: []"},
        {std::nullopt, "", {}, std::nullopt},
        // One entry per class: a later one replaces an earlier one.
        {classes({{"face", 0.2F}, {"dark", 0.5F}, {"face", 0.87F}}),
         "face, dark, ",
         {"face, dark, "},
         "Classes: [(\"face\", 0.87), (\"dark\", 0.5)]"},
    };
    // Each case gets its own speech and logger, so the comparisons see only what this call
    // produced.
    for (const auto& c : cases) {
        fakes::RecordingSpeech speech;
        fakes::RecordingLogger logger;
        // The returned text stays empty when "Unknown" is spoken, so a caller can tell that no
        // class was found.
        EXPECT_EQ(reportClasses(c.classes, speech, logger), c.spoken);
        EXPECT_EQ(speech.spoken(), c.heard);
        if (c.logged)
            EXPECT_EQ(logger.messages(), Strings{*c.logged});
        else
            EXPECT_TRUE(logger.messages().empty());
    }
}

}  // namespace
}  // namespace orlo
