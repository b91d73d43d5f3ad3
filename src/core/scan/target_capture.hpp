#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/feedback/speech_output.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/settings/settings.hpp"
#include "core/shortcuts/navigation_keys.hpp"
#include "core/support/geometry.hpp"
#include "core/support/image.hpp"
#include "core/support/logger.hpp"
#include "platform/dialogs.hpp"
#include "platform/screen_capture.hpp"
#include "platform/script_runner.hpp"
#include "platform/system_sounds.hpp"
#include "platform/window_system.hpp"

namespace orlo {

inline constexpr const char* kAccessibilityNotEnabled = "Accessibility not enabled.";
inline constexpr const char* kFailedToAccess = "Faild to access ";
inline constexpr const char* kFailedToScreenshot = "Faild to take a screenshot of ";
inline constexpr const char* kTargetWindowMessage = "Target Window";
inline constexpr const char* kTargetWindowInformative = "Choose an window to scan.";
inline constexpr const char* kUntitled = "Untitled";

// A window attribute as text: the text itself, or the error text that takes its place.
std::string attributeText(const AttributeValue& value);

// What the capture of a scan target works with.
struct TargetCaptureServices {
    NavigationState& navigation;
    Settings& settings;
    Logger& logger;
    SpeechOutput& speech;
    NavigationKeys& navigationKeys;
    Dialogs& dialogs;
    WindowSystem& windows;
    ScreenCapture& screen;
    SystemSounds& sounds;
    ScriptRunner& scripts;
};

// The capture half of every scan: finds the target (the front window or the screen reader
// cursor), photographs it and leaves the picture and its screen area in the navigation
// state. Shared by the window scan, Explore and the AI description. Main thread only.
class TargetCapture {
  public:
    explicit TargetCapture(TargetCaptureServices services) : s_(services) {}

    // Resets the navigation state and captures the current scan target. False only when
    // Orlo may not read the windows (logged, nothing touched); otherwise true, with the
    // picture in capturedImage or the reason for its absence spoken.
    bool captureTarget();

    // The front application's window to scan (asking which one when targetWindow is on),
    // in screen points; sets appName and windowName.
    std::optional<Rect> windowTargetRect();

    // Photographs the screen area and keeps the picture as capturedImage, and the area it
    // shows as windowOrigin and windowSize (only the visible part of an area that reaches
    // past the screen).
    std::shared_ptr<const Image> captureScreenRect(Point origin, Size size);

    // The screen reader cursor's rectangle; names the capture "VOCursor".
    std::optional<Rect> voiceOverCursorRect();

  private:
    void reset();
    void speakFailure(const char* prefix);

    TargetCaptureServices s_;
};

}  // namespace orlo
