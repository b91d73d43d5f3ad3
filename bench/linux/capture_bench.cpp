// Screen capture of a full 1920x1080 screen through MIT-SHM and through GetImage, and the
// pointer warp; run inside scripts/headless-session.sh. Each repetition is one capture, so
// the median is that of single captures.

#include <benchmark/benchmark.h>

#include <optional>

#include "linux/x11/x11_pointer.hpp"
#include "linux/x11/x11_screen_capture.hpp"

namespace {

using namespace orlo;
using namespace orlo::linux_backend;

// Times one way of capturing `part`, or the whole screen when it is empty. Connection, set-up and
// a warm-up capture come before the loop and are not counted.
void captureArea(benchmark::State& state, bool sharedMemory, std::optional<Rect> part) {
    X11Connection connection;
    if (!connection.connected()) {
        state.SkipWithError("no X display");
        return;
    }
    X11ScreenCapture screen(connection);
    if (!sharedMemory) screen.disableSharedMemory();
    // Shared memory can be turned off here but not forced on. Without this check, a server lacking
    // MIT-SHM would have its GetImage time reported under the shared memory name.
    if (screen.usesSharedMemory() != sharedMemory) {
        state.SkipWithError("MIT-SHM not offered");
        return;
    }
    const Rect area =
        part.value_or(Rect{0, 0, static_cast<double>(connection.screen()->width_in_pixels),
                           static_cast<double>(connection.screen()->height_in_pixels)});
    screen.capture(area);  // the segment is made once, on the first capture
    for (auto _ : state) {
        auto shot = screen.capture(area);
        if (!shot.image) state.SkipWithError("capture failed");
        benchmark::DoNotOptimize(shot.image);
    }
    state.counters["width"] = area.width;
    state.counters["height"] = area.height;
}

void BM_CaptureFullScreenSharedMemory(benchmark::State& state) {
    captureArea(state, true, std::nullopt);
}
// The function runs afresh for each repetition, with its own connection and warm-up. With 31
// single captures the median is a real measurement, the 16th in order.
BENCHMARK(BM_CaptureFullScreenSharedMemory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly(true);

void BM_CaptureFullScreenGetImage(benchmark::State& state) {
    captureArea(state, false, std::nullopt);
}
BENCHMARK(BM_CaptureFullScreenGetImage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly(true);

// A typical application window's size.
void BM_CaptureWindowSharedMemory(benchmark::State& state) {
    // The area ends at 1380 by 900, so it fits on a 1920x1080 screen.
    captureArea(state, true, Rect{100, 100, 1280, 800});
}
BENCHMARK(BM_CaptureWindowSharedMemory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly(true);

void BM_PointerWarp(benchmark::State& state) {
    X11Connection connection;
    if (!connection.connected()) {
        state.SkipWithError("no X display");
        return;
    }
    X11Pointer pointer(connection);
    double x = 0;
    for (auto _ : state) {
        pointer.warp({x, 300});
        // Moves the target on each time, so that no warp goes to where the pointer already is: 0,
        // 7, 14 and so on up to 1001, then back to 0.
        x = x > 1000 ? 0 : x + 7;
    }
}
BENCHMARK(BM_PointerWarp)->Unit(benchmark::kMicrosecond);

}  // namespace
