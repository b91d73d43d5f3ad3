#include "core/scan/window_scan.hpp"

#include "core/scan/reading_order.hpp"
#include "core/scan/recognition.hpp"

namespace orlo {

void WindowScan::scan() {
    if (!s_.capture.captureTarget()) return;
    NavigationState& nav = s_.navigation;
    const auto image = nav.capturedImage;
    if (!image) return;

    auto items = recognize(*image, s_.texts, s_.rectangles, s_.settings.detectObject, s_.logger);
    if (items.empty()) {
        s_.speech.speak(kNothingFound);
        return;
    }
    orderIntoLines(std::move(items), nav.lines);
    s_.speech.speak(kFinishedScanning + nav.appName + ", " + nav.windowName);
    nav.navigationActive = true;
    s_.navigationKeys.registerNavigationShortcuts();
}

}  // namespace orlo
