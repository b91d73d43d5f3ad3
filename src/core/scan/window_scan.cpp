#include "core/scan/window_scan.hpp"

#include "core/scan/reading_order.hpp"

namespace orlo {

void WindowScan::scan() {
    // A scan that is still reading is overtaken: the new capture resets the result anyway.
    job_.reset();
    busy_.release();
    if (!s_.capture.captureTarget()) return;
    NavigationState& nav = s_.navigation;
    const auto image = nav.capturedImage;
    if (!image) return;

    busy_ = s_.gate.hold(CommandGate::Activity::scan);
    job_ = s_.recognizer.recognize(
        image, s_.settings.detectObject,
        [this, capture = nav.captureCount](auto items) { finish(capture, std::move(items)); });
}

void WindowScan::finish(std::uint64_t capture, std::vector<Observation> items) {
    job_.reset();
    // Released last, once the result is in place: a deferred command then sees it.
    struct ReleaseAtEnd {
        CommandGate::Hold& hold;
        ~ReleaseAtEnd() { hold.release(); }
    } releaseAtEnd{busy_};

    NavigationState& nav = s_.navigation;
    if (nav.captureCount != capture) return;  // an Explore took the screen meanwhile
    if (items.empty()) {
        s_.speech.speak(kNothingFound, Announcement::interruptible);
        return;
    }
    orderIntoLines(std::move(items), nav.lines);
    s_.speech.speak(kFinishedScanning + nav.appName + ", " + nav.windowName,
                    Announcement::interruptible);
    nav.navigationActive = true;
    s_.navigationKeys.registerNavigationShortcuts();
}

}  // namespace orlo
