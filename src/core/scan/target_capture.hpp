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

// The thing to photograph, found without touching the navigation state: what it is called
// and where it lies on the screen.
struct LocatedTarget {
    std::string appName = kUnknownApp;
    std::string windowName = kUnknownWindow;
    std::optional<Rect> frame;  // screen points; nothing: no area was found
    bool cancelled = false;     // the user dismissed the window choice: nothing is captured
};

// A picture of a screen area and the area it really shows (only the visible part of an area
// that reaches past the screen).
struct ScreenPhoto {
    std::shared_ptr<const Image> image;
    Rect area;
};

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
// cursor) and photographs it. A scan or Explore makes the picture the new result's; an Ask
// only borrows it and leaves the navigated result where it is. Main thread only.
class TargetCapture {
  public:
    explicit TargetCapture(TargetCaptureServices services) : s_(services) {}

    // The capture of a scan or Explore: resets the navigation state and keeps the picture and
    // its area there. False only when Orlo may not read the windows (logged, nothing touched);
    // otherwise true, with the picture in capturedImage, or the reason for its absence spoken,
    // or nothing at all when the user dismissed the window choice.
    bool captureTarget();

    // Finds the current scan target (asking which window when targetWindow is on).
    LocatedTarget locateTarget();
    // Photographs the screen area; nothing when the screen cannot be read (logged).
    std::optional<ScreenPhoto> photograph(const Rect& frame);

  private:
    LocatedTarget locateWindow();
    LocatedTarget locateCursor();
    void reset();

    TargetCaptureServices s_;
};

}  // namespace orlo
