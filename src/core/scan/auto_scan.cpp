#include "core/scan/auto_scan.hpp"

namespace orlo {
namespace {

CommandId scanCommandFor(ScanTarget target) {
    switch (target) {
        case ScanTarget::voiceOverCursor:
            return CommandId::ocrVoCursor;
        case ScanTarget::camera:
            return CommandId::captureCamera;
        case ScanTarget::window:
            break;
    }
    return CommandId::ocrWindow;
}

}  // namespace

void AutoScan::follow(bool on) {
    if (!on) {
        watch_.reset();
        pending_.reset();
        return;
    }
    if (watch_) return;
    watch_ = clicks_.watchLeftClicks([this] { clicked(); });
    if (!watch_) logger_.log("Auto Scan cannot see the mouse clicks on this desktop.");
}

void AutoScan::clicked() {
    logger_.log(kLeftClickDetected);
    if (!navigation_.navigationActive) return;
    // Clicks in quick succession give one scan, after the last: its picture is the newest.
    pending_ = mainThread_.postDelayed(kAutoScanDelay, [this] {
        // Navigation left meanwhile: the user has moved on and wants no result read to them.
        if (!navigation_.navigationActive) return;
        commands_.dispatch(scanCommandFor(navigation_.scanTarget));
    });
}

}  // namespace orlo
