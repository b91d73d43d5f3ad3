#include "core/scan/target_capture.hpp"

#include "core/scan/voiceover_cursor.hpp"
#include "core/support/printed_form.hpp"

namespace orlo {

namespace {

constexpr const char* kWindowInformation = "Window information: ";
constexpr const char* kNoPositionOrSize = "Failed to get position or size";
constexpr const char* kDisplayError = "Error: ";
constexpr const char* kOriginal = "Original: ";

}  // namespace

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
    reset();
    s_.sounds.play(SystemSound::pop);

    NavigationState& nav = s_.navigation;
    const auto target =
        nav.scanTarget == ScanTarget::window ? windowTargetRect() : voiceOverCursorRect();
    if (target) {
        nav.windowOrigin = {target->x, target->y};
        nav.windowSize = {target->width, target->height};
    }
    if (nav.windowSize == Size{0, 0}) {
        speakFailure(kFailedToAccess);
        return true;
    }
    if (!captureScreenRect(nav.windowOrigin, nav.windowSize)) speakFailure(kFailedToScreenshot);
    return true;
}

void TargetCapture::reset() {
    NavigationState& nav = s_.navigation;
    nav.windowName = kUnknownWindow;
    nav.appName = kUnknownApp;
    nav.windowOrigin = {};
    nav.windowSize = {};
    nav.capturedImage.reset();
    if (s_.settings.positionReset) {
        nav.lineIndex = -1;
        nav.itemIndex = -1;
        nav.characterIndex = -1;
    }
    nav.lines.clear();
    nav.navigationActive = false;
    s_.navigationKeys.unregisterNavigationShortcuts();
}

void TargetCapture::speakFailure(const char* prefix) {
    s_.speech.speak(prefix + s_.navigation.appName + ", " + s_.navigation.windowName);
}

std::optional<Rect> TargetCapture::windowTargetRect() {
    NavigationState& nav = s_.navigation;
    const auto application = s_.windows.frontmostApplication();
    if (!application || application->name.empty()) return std::nullopt;
    nav.appName = application->name;

    const auto windows = s_.windows.windows(*application);
    if (windows.empty()) return std::nullopt;

    WindowId chosen = windows.front();
    if (s_.settings.targetWindow) {
        AlertSpec alert;
        alert.style = AlertStyle::informational;
        alert.message = kTargetWindowMessage;
        alert.informativeText = kTargetWindowInformative;
        for (const WindowId window : windows) {
            std::string title = attributeText(s_.windows.title(window));
            if (title.empty()) title = kUntitled;
            alert.buttons.push_back(title + std::to_string(window));
        }
        const int answer = s_.dialogs.runAlert(alert).button - kFirstButton;
        s_.dialogs.returnFocus();
        // An answer that names no button (the alert was dismissed) keeps the front window.
        if (answer >= 0 && static_cast<std::size_t>(answer) < windows.size())
            chosen = windows[static_cast<std::size_t>(answer)];
    }

    nav.windowName = attributeText(s_.windows.title(chosen));
    s_.logger.log(kWindowInformation + nav.appName + " - " + nav.windowName);

    const auto frame = s_.windows.frame(chosen);
    if (!frame) {
        s_.logger.log(kNoPositionOrSize);
        return std::nullopt;
    }
    s_.logger.log(printedRect(*frame));
    return frame;
}

std::shared_ptr<const Image> TargetCapture::captureScreenRect(Point origin, Size size) {
    ScreenShot shot = s_.screen.capture({origin.x, origin.y, size.width, size.height});
    if (shot.displayError) {
        s_.logger.log(kDisplayError + *shot.displayError);
        return nullptr;
    }
    if (!shot.image) return nullptr;
    s_.logger.log(kOriginal + std::to_string(shot.image->width) + ", " +
                  std::to_string(shot.image->height));

    // The picture and the area it shows must agree, or items would be placed wrongly on
    // the screen: a window reaching past the screen edge is known by its visible part.
    NavigationState& nav = s_.navigation;
    nav.windowOrigin = {shot.area.x, shot.area.y};
    nav.windowSize = {shot.area.width, shot.area.height};
    auto image = std::make_shared<const Image>(std::move(*shot.image));
    nav.capturedImage = image;
    return image;
}

std::optional<Rect> TargetCapture::voiceOverCursorRect() {
    return orlo::voiceOverCursorRect(s_.scripts, s_.logger, s_.navigation);
}

}  // namespace orlo
