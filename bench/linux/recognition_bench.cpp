// How a scan of the bundled 1280x800 screenshot splits its time: decoding the file, loading
// the engines, finding and preparing the runs of text, reading them, finding rectangles and
// ordering the items; plus the resident memory once the engines have read a window.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <opencv2/imgproc.hpp>

#include "core/scan/reading_order.hpp"
#include "core/scan/recognition.hpp"
#include "linux/recognition/image_file.hpp"
#include "linux/recognition/opencv_rectangle_detector.hpp"
#include "linux/recognition/screen_text_layout.hpp"
#include "linux/recognition/tesseract_recognizer.hpp"

namespace {

using namespace orlo;
using namespace orlo::linux_backend;

const char* const kScreenshot = ORLO_SOURCE_DIR "/resources/sample-screenshot.png";

const Image& screenshot() {
    static const Image image = loadImageFile(kScreenshot).value_or(Image{});
    return image;
}

// Resident set size of this process in megabytes.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

class NoLog final : public Logger {
  public:
    void log(std::string_view) override {}
};

void BM_DecodePng(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(loadImageFile(kScreenshot));
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

// The argument is the number of engines, loaded side by side on their own threads.
void BM_LoadEngines(benchmark::State& state) {
    for (auto _ : state) {
        TesseractRecognizer recognizer({.engines = static_cast<std::size_t>(state.range(0))});
        if (!recognizer.prepare()) state.SkipWithError("no English model");
    }
}
BENCHMARK(BM_LoadEngines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->Arg(1)
    ->Arg(2);

void BM_FindAndPrepareTextRuns(benchmark::State& state) {
    const Image& image = screenshot();
    const cv::Mat rgba(image.height, image.width, CV_8UC4,
                       const_cast<std::uint8_t*>(image.pixels.data()), image.stride);
    std::size_t runs = 0;
    for (auto _ : state) {
        cv::Mat gray;
        cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
        const auto found = findTextRuns(gray);
        for (const auto& run : found) benchmark::DoNotOptimize(readableCrop(gray, run, 2));
        runs = found.size();
    }
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_FindAndPrepareTextRuns)->Unit(benchmark::kMillisecond);

// Everything the text request does with a loaded engine: runs, preparation and reading, for a
// window not seen before. The argument is the number of engines reading side by side.
void BM_RecognizeTextWithLoadedEngine(benchmark::State& state) {
    TesseractRecognizer recognizer(
        {.engines = static_cast<std::size_t>(state.range(0)), .reuseReadRuns = false});
    recognizer.prepare();
    std::size_t texts = 0;
    for (auto _ : state) {
        const auto found = recognizer.recognizeText(screenshot());
        texts = found ? found->size() : 0;
    }
    state.counters["texts"] = static_cast<double>(texts);
}
BENCHMARK(BM_RecognizeTextWithLoadedEngine)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->Arg(1)
    ->Arg(2);

// The same window scanned again: every run was read before. The reuse of a window that
// changed in a few lines lies between this and the fresh reading above.
void BM_RescanUnchangedWindow(benchmark::State& state) {
    TesseractRecognizer recognizer({.engines = 2});
    recognizer.prepare();
    recognizer.recognizeText(screenshot());
    std::size_t texts = 0;
    for (auto _ : state) {
        const auto found = recognizer.recognizeText(screenshot());
        texts = found ? found->size() : 0;
    }
    state.counters["texts"] = static_cast<double>(texts);
    state.counters["reused_runs"] = static_cast<double>(recognizer.reusedRuns());
}
BENCHMARK(BM_RescanUnchangedWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetectRectangles(benchmark::State& state) {
    OpenCvRectangleDetector detector;
    std::size_t boxes = 0;
    for (auto _ : state) {
        const auto found = detector.detectRectangles(screenshot());
        boxes = found ? found->size() : 0;
    }
    state.counters["rectangles"] = static_cast<double>(boxes);
}
BENCHMARK(BM_DetectRectangles)->Unit(benchmark::kMillisecond);

void BM_OrderIntoLines(benchmark::State& state) {
    TesseractRecognizer texts;
    OpenCvRectangleDetector rectangles;
    NoLog log;
    const auto items = recognize(screenshot(), texts, rectangles, true, log);
    for (auto _ : state) {
        std::vector<Line> lines;
        orderIntoLines(items, lines);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_OrderIntoLines)->Unit(benchmark::kMicrosecond);

// What a resident Orlo pays per scan of a window not seen before once its engine is loaded, and
// its memory after.
void BM_ScanWithLoadedEngine(benchmark::State& state) {
    TesseractRecognizer texts({.reuseReadRuns = false});
    OpenCvRectangleDetector rectangles;
    NoLog log;
    texts.prepare();
    for (auto _ : state) {
        std::vector<Line> lines;
        orderIntoLines(recognize(screenshot(), texts, rectangles, true, log), lines);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["resident_MB"] = residentMegabytes();
}
BENCHMARK(BM_ScanWithLoadedEngine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
