// From the call of scan to the "Finished scanning" hand-over for a typical 1280x800
// application window (our test window in its mail-program form) on the real X server, with
// the real recognizer; prints the median total and its split: capture (finding the window
// and imaging it, also given apart), recognition (text and rectangles), ordering (everything after
// recognition up to the speech hand-over). Run inside scripts/headless-session.sh.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/scan/window_scan.hpp"
#include "linux/process/spawn_script_runner.hpp"
#include "linux/recognition/opencv_rectangle_detector.hpp"
#include "linux/recognition/tesseract_recognizer.hpp"
#include "linux/x11/x11_screen_capture.hpp"
#include "linux/x11/x11_window_system.hpp"
#include "platform/preferences.hpp"
#include "platform/secret_store.hpp"
#include "support/silent_stores.hpp"

// posix_spawn needs this to pass the session's environment on to the test window. It stands
// outside the unnamed namespace, where it would declare a different variable.
extern char** environ;

namespace {

using namespace orlo;
using bench::ImmediateThreads;
using bench::NoPreferences;
using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Records when each phase of the scan ends.
struct Marks {
    // One object is shared by the wrappers below, and the next scan overwrites it. The split only
    // makes sense if the marks are set in this order within a scan.
    Clock::time_point imaging, captured, recognized, spoken;
};

// Passes the capture on to the real one and notes the time on both sides of it. Both references
// must outlive this object.
struct TimedCapture final : ScreenCapture {
    ScreenCapture& inner;
    Marks& marks;
    TimedCapture(ScreenCapture& i, Marks& m) : inner(i), marks(m) {}
    ScreenShot capture(const Rect& area) override {
        marks.imaging = Clock::now();
        auto shot = inner.capture(area);
        marks.captured = Clock::now();
        return shot;
    }
};

// Needs no starting mark: recognition is counted from the end of the capture, so the text request
// made before this one is included.
struct TimedDetector final : RectangleDetector {
    RectangleDetector& inner;
    Marks& marks;
    TimedDetector(RectangleDetector& i, Marks& m) : inner(i), marks(m) {}
    std::optional<std::vector<Rect>> detectRectangles(const Image& image) override {
        auto boxes = inner.detectRectangles(image);
        marks.recognized = Clock::now();  // the second request, after the text
        return boxes;
    }
};

// One object fills five roles of the scan. `marks` must be set before anything is spoken, since
// speak writes through it unchecked. If a scan speaks more than once, the last time and text
// remain.
struct Quiet final : Logger, SpeechOutput, NavigationKeys, Dialogs, SystemSounds {
    Marks* marks = nullptr;
    std::string lastSpoken;
    void log(std::string_view) override {}
    void speak(std::string_view text, Announcement) override {
        marks->spoken = Clock::now();
        lastSpoken = text;
    }
    void speakWithSynthesizer(std::string_view) override {}
    void registerNavigationShortcuts() override {}
    void unregisterNavigationShortcuts() override {}
    AlertResponse runAlert(const AlertSpec&) override { return {}; }
    std::optional<std::filesystem::path> runSaveDialog(const SaveDialogSpec&) override {
        return std::nullopt;
    }
    void returnFocus() override {}
    void play(SystemSound) override {}
};

#ifdef ORLO_TEST_WINDOW
// The test window in its application form, shown and made active; ended with the object.
class ApplicationWindow {
  public:
    // Starts the program, waits for its first output, then finds the window by title and activates
    // it. Any failure just returns with active_ false, and the destructor still ends a process
    // that was started.
    explicit ApplicationWindow(linux_backend::X11Connection& x) {
        int fds[2];
        // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on its
        // standard output stays open.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const char* argv[] = {ORLO_TEST_WINDOW, kTitle, "--application", nullptr};
        const bool spawned = posix_spawn(&pid_, ORLO_TEST_WINDOW, &actions, nullptr,
                                         const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, a child that dies before writing ends the pipe: read
        // then returns 0 and the window counts as not shown, without waiting out the 15 seconds.
        close(fds[1]);
        // After a failed spawn the value of pid_ is unspecified, and the destructor relies on 0
        // meaning that there is no process.
        if (!spawned) pid_ = 0;
        pollfd ready{fds[0], POLLIN, 0};
        char buffer[64];
        const bool shown = spawned && poll(&ready, 1, 15000) > 0 && read(fds[0], buffer, 64) > 0;
        close(fds[0]);
        if (!shown) return;
        linux_backend::X11WindowSystem windows(x);
        xcb_ewmh_connection_t* ewmh = x.ewmh();
        // The window may not be in the window manager's list yet, so the search is repeated up to
        // 100 times with 100 ms between tries.
        for (int attempt = 0; attempt < 100 && !active_; ++attempt) {
            xcb_ewmh_get_windows_reply_t clients{};
            if (xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, 0), &clients,
                                               nullptr)) {
                for (std::uint32_t i = 0; i < clients.windows_len; ++i)
                    if (windows.title(clients.windows[i]).text == kTitle) {
                        // The exit status is not used; the check of the frontmost window below
                        // decides. The timeout stops --sync from waiting for ever.
                        std::system(("timeout 5 xdotool windowactivate --sync " +
                                     std::to_string(clients.windows[i]) + " >/dev/null 2>&1")
                                        .c_str());
                        const auto front = windows.frontmostApplication();
                        active_ = front && front->activeWindow == clients.windows[i];
                    }
                xcb_ewmh_get_windows_reply_wipe(&clients);
            }
            if (!active_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~ApplicationWindow() {
        // This also guards the kill: a pid of 0 would send the signal to the whole process group,
        // the benchmark included.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Waits until the process is gone, so the next repetition cannot find this window under
        // the same title.
        waitpid(pid_, nullptr, 0);
    }
    bool active() const { return active_; }

  private:
    static constexpr const char* kTitle = "Orlo Mail Benchmark";
    pid_t pid_ = 0;
    bool active_ = false;
};
#endif

// Builds a new window, connection, recognizer and scanner for each repetition. None of that is
// counted, because the time is set by hand from the call of scan to the last speech.
void BM_ScanTypicalWindow(benchmark::State& state) {
#ifndef ORLO_TEST_WINDOW
    state.SkipWithError("built without the test window (ORLO_BUILD_TESTS off)");
    return;
#endif
    linux_backend::X11Connection x;
    if (!x.connected()) {
        state.SkipWithError("no X display");
        return;
    }
    ApplicationWindow window(x);
    if (!window.active()) {
        state.SkipWithError("the test window did not become active");
        return;
    }
    Marks marks;
    Quiet quiet;
    quiet.marks = &marks;
    NoPreferences preferences;
    Settings settings(preferences, quiet);
    // The recognized mark is set only in the rectangle detector, so the scan has to look for
    // objects as well as text.
    settings.detectObject = true;
    NavigationState navigation;
    linux_backend::X11WindowSystem windows(x);
    linux_backend::X11ScreenCapture realScreen(x);
    TimedCapture screen(realScreen, marks);
    linux_backend::SpawnScriptRunner scripts("/nonexistent");
    // Every scan reads the window as if for the first time: a rescan reuses what was read.
    linux_backend::TesseractRecognizer texts({.reuseReadRuns = false});
    texts.prepare();  // loaded once per run in Orlo too
    linux_backend::OpenCvRectangleDetector realRectangles;
    TimedDetector rectangles(realRectangles, marks);
    TargetCapture capture(
        {navigation, settings, quiet, quiet, quiet, quiet, windows, screen, quiet, scripts});
    // The marks are read as soon as scan() returns, so recognition and speech must be over by
    // then; threads that put the work off would leave old marks in the split.
    ImmediateThreads threads;
    CommandGate gate;
    BackgroundRecognizer recognizer(texts, rectangles, threads, threads, quiet);
    WindowScan scanner({capture, navigation, settings, quiet, quiet, quiet, recognizer, gate});

    for (auto _ : state) {
        const auto start = Clock::now();
        scanner.scan();
        // rfind with position 0 tests for a prefix. Any other text means that the scan did not
        // finish as expected, so its time is not reported.
        if (quiet.lastSpoken.rfind("Finished scanning ", 0) != 0) {
            state.SkipWithError(("the scan said: " + quiet.lastSpoken).c_str());
            // SkipWithError does not leave a range-based loop by itself.
            break;
        }
        const double total = millisecondsBetween(start, marks.spoken);
        // The library expects seconds. If imaging starts at 12 ms, capture ends at 20, recognition
        // at 320 and speech comes at 325, the total is 0.325 s, split into 20 (12 + 8), 300 and 5
        // ms.
        state.SetIterationTime(total / 1000);
        state.counters["capture_ms"] = millisecondsBetween(start, marks.captured);
        state.counters["capture_window_ms"] = millisecondsBetween(start, marks.imaging);
        state.counters["capture_image_ms"] = millisecondsBetween(marks.imaging, marks.captured);
        state.counters["recognition_ms"] = millisecondsBetween(marks.captured, marks.recognized);
        state.counters["ordering_ms"] = millisecondsBetween(marks.recognized, marks.spoken);
        state.counters["shared_memory"] = realScreen.usesSharedMemory();
        // Set to zero first because the loop below adds up the items line by line.
        state.counters["items"] = 0;
        for (const Line& line : navigation.lines) state.counters["items"] += line.size();
    }
}
// UseManualTime makes the library report the value given to SetIterationTime. The median of the 7
// scans is the 4th in order.
BENCHMARK(BM_ScanTypicalWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
