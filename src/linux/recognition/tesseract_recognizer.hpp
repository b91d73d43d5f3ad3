#pragma once

#include <cstddef>
#include <string>

#include "linux/recognition/engine_threads.hpp"
#include "linux/recognition/run_reading_cache.hpp"
#include "platform/text_recognizer.hpp"

namespace orlo::linux_backend {

// Reads screen text with Tesseract's LSTM engine and its dictionary. Finds the runs of text
// itself (screens are not pages), prepares each one (grey, dark on light, borders out,
// scaled up) and has Tesseract read it as one line. The runs are shared out over a few
// engines on threads of their own, loaded once and kept.
class TesseractRecognizer final : public TextRecognizer {
  public:
    struct Options {
        std::string language = "eng";
        // Upscaling of each run before reading; 0 chooses it from the run's text height.
        int scale = 0;
        // Engines reading side by side; each holds its own model (about 14 MB resident).
        std::size_t engines = defaultEngines();
        // Runs seen before, pixel for pixel, are not read again: a window scanned anew or
        // watched mostly shows what it showed.
        bool reuseReadRuns = true;
    };

    TesseractRecognizer();
    explicit TesseractRecognizer(Options options);

    std::optional<std::vector<std::shared_ptr<const TextObservation>>> recognizeText(
        const Image& image) override;

    // Starts loading the engines in the background, so that the first picture does not wait
    // for them; returns at once.
    void startLoading() { engines_.start(); }
    // Waits until the first engine can read, or until every engine has loaded; false when the
    // language model cannot be loaded.
    bool waitUntilReady() { return engines_.waitUntilReady(); }
    bool prepare() { return engines_.waitUntilAllLoaded(); }
    std::size_t loadedEngines() { return engines_.loadedEngines(); }
    // How many runs were not read again since this recognizer was made.
    std::size_t reusedRuns() const { return readRuns_.hits(); }

    // One engine per core, at most two, so that memory stays bounded on larger machines.
    static std::size_t defaultEngines();

  private:
    Options options_;
    RunReadingCache readRuns_;
    EngineThreads engines_;
};

}  // namespace orlo::linux_backend
