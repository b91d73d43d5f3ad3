/*
 * Finds what is to be scanned, photographs it and stores the picture with its screen area in the
 * navigation state. A capture runs in a fixed order: check access, clear the old result, locate
 * the target, photograph its frame, store what the photo really shows. Locating and photographing
 * leave the navigation state alone, so they can also be used without replacing the result.
 * Failures after the access check are spoken with the names found so far.
 */
#include "core/scan/target_capture.hpp"

#include "core/scan/voiceover_cursor.hpp"
#include "core/support/printed_form.hpp"

namespace orlo {

namespace {

constexpr const char* kWindowInformation = "Window information: ";
constexpr const char* kNoPositionOrSize = "Failed to get position or size";
constexpr const char* kDisplayError = "Error: ";
constexpr const char* kOriginal = "Original: ";
constexpr const char* kWindowChoiceCancelled = "Window choice cancelled; nothing is captured.";

}  // namespace

// The error texts are not empty, so a caller that finds an empty string knows the title was read
// and is blank.
std::string attributeText(const AttributeValue& value) {
    switch (value.error) {
        case AttributeError::none:
            return value.text;
        case AttributeError::noValue:
            return "Error no value";
        case AttributeError::notImplemented:
            return "Error not implemented";
        case AttributeError::attributeUnsupported:
            return "Error attribute not supported";
        case AttributeError::cannotComplete:
            return "Error cannot complete";
        case AttributeError::invalidElement:
            return "Error invalud ui element";
        case AttributeError::illegalArgument:
            return "Error illegal arguement";
        // Leaves the switch for the shared return below, which also covers a value outside the
        // listed ones.
        case AttributeError::unknown:
            break;
    }
    return "Error Unknown";
}

bool TargetCapture::captureTarget() {
    if (!s_.windows.isTrusted()) {
        s_.logger.log(kAccessibilityNotEnabled);
        return false;
    }
    // Runs before the target is known, so the old result is gone even when the window choice is
    // then dismissed or the capture fails. It also leaves the size at (0, 0), which the test
    // further down relies on.
    reset();
    s_.sounds.play(SystemSound::pop);

    const LocatedTarget target = locateTarget();
    // Nothing has been copied yet, so the state keeps the unknown names and holds no picture.
    if (target.cancelled) return true;
    NavigationState& nav = s_.navigation;
    nav.appName = target.appName;
    nav.windowName = target.windowName;
    // Without a frame the size stays (0, 0) from the reset and the access failure is spoken. A
    // located frame of zero width and height ends the same way.
    if (target.frame) {
        nav.windowOrigin = {target.frame->x, target.frame->y};
        nav.windowSize = {target.frame->width, target.frame->height};
    }
    // Reads the names when it is called, so it must be used only after they have been stored
    // above.
    const auto failure = [&](const char* prefix) {
        // A failed capture is an error the user must hear whole.
        s_.speech.speak(prefix + nav.appName + ", " + nav.windowName, Announcement::mustHear);
    };
    if (nav.windowSize == Size{0, 0}) {
        failure(kFailedToAccess);
        return true;
    }
    const auto photo = photograph(
        {nav.windowOrigin.x, nav.windowOrigin.y, nav.windowSize.width, nav.windowSize.height});
    if (!photo) {
        failure(kFailedToScreenshot);
        return true;
    }
    // The picture and the area it shows must agree, or items would be placed wrongly on the
    // screen: a window reaching past the screen edge is known by its visible part.
    nav.windowOrigin = {photo->area.x, photo->area.y};
    // On a screen whose left edge is 0, a window 800 wide at x = -100 is kept as x = 0 and width
    // 700.
    nav.windowSize = {photo->area.width, photo->area.height};
    nav.capturedImage = photo->image;
    return true;
}

void TargetCapture::reset() {
    NavigationState& nav = s_.navigation;
    // Raised on each reset, before anything is located, so even a capture that yields no picture
    // marks earlier answers as overtaken.
    ++nav.captureCount;
    nav.windowName = kUnknownWindow;
    nav.appName = kUnknownApp;
    nav.windowOrigin = {};
    nav.windowSize = {};
    nav.capturedImage.reset();
    // With the setting off the three indices outlive the lines they pointed into, so they must be
    // checked against the new lines before use.
    if (s_.settings.positionReset) {
        nav.lineIndex = -1;
        nav.itemIndex = -1;
        nav.characterIndex = -1;
    }
    nav.lines.clear();
    nav.navigationActive = false;
    s_.navigationKeys.unregisterNavigationShortcuts();
}

LocatedTarget TargetCapture::locateTarget() {
    // The camera has no screen area of its own: like the cursor it asks the cursor script.
    return s_.navigation.scanTarget == ScanTarget::window ? locateWindow() : locateCursor();
}

// When the script gives no rectangle the default names stay, and a failure message then speaks the
// unknown names.
LocatedTarget TargetCapture::locateCursor() {
    LocatedTarget target;
    target.frame = voiceOverCursorRect(s_.scripts, s_.logger);
    if (target.frame) {
        target.appName = kCursorAppName;
        target.windowName.clear();
    }
    return target;
}

// Each early return carries what is known so far: without a named application both names stay
// unknown, without windows the application's name is kept. The frame is empty in both cases, which
// the caller treats as no access.
LocatedTarget TargetCapture::locateWindow() {
    LocatedTarget target;
    const auto application = s_.windows.frontmostApplication();
    if (!application || application->name.empty()) return target;
    target.appName = application->name;

    const auto windows = s_.windows.windows(*application);
    if (windows.empty()) return target;

    // The first window in the list is taken unless the user is asked.
    WindowId chosen = windows.front();
    if (s_.settings.targetWindow) {
        AlertSpec alert;
        alert.style = AlertStyle::informational;
        alert.message = kTargetWindowMessage;
        alert.informativeText = kTargetWindowInformative;
        for (const WindowId window : windows) {
            std::string title = attributeText(s_.windows.title(window));
            if (title.empty()) title = kUntitled;
            // The window's number keeps equal titles apart: "Notes" with number 42 reads
            // "Notes42", and a blank title reads "Untitled42".
            alert.buttons.push_back(title + std::to_string(window));
        }
        // Buttons are added in the order of the windows, so the answer less the first button's
        // number is the index into that list. Skipping a window in the loop above would break
        // this.
        const int answer = s_.dialogs.runAlert(alert).button - kFirstButton;
        s_.dialogs.returnFocus();
        // Escape or closing the choice means "none of these", never the last window.
        if (answer < 0 || static_cast<std::size_t>(answer) >= windows.size()) {
            s_.logger.log(kWindowChoiceCancelled);
            target.cancelled = true;
            return target;
        }
        chosen = windows[static_cast<std::size_t>(answer)];
    }

    // Unlike the button text, this name has no number added and stays empty for a blank title.
    target.windowName = attributeText(s_.windows.title(chosen));
    s_.logger.log(kWindowInformation + target.appName + " - " + target.windowName);

    target.frame = s_.windows.frame(chosen);
    if (!target.frame) {
        s_.logger.log(kNoPositionOrSize);
        return target;
    }
    s_.logger.log(printedRect(*target.frame));
    return target;
}

std::optional<ScreenPhoto> TargetCapture::photograph(const Rect& frame) {
    ScreenShot shot = s_.screen.capture(frame);
    if (shot.displayError) {
        s_.logger.log(kDisplayError + *shot.displayError);
        return std::nullopt;
    }
    if (!shot.image) return std::nullopt;
    // The size is logged before the image is moved out in the return below.
    s_.logger.log(kOriginal + std::to_string(shot.image->width) + ", " +
                  std::to_string(shot.image->height));
    // The shared, constant image lets several holders keep the same picture without copying its
    // pixels.
    return ScreenPhoto{std::make_shared<const Image>(std::move(*shot.image)), shot.area};
}

}  // namespace orlo
