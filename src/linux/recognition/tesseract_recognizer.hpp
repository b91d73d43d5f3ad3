#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/text_recognizer.hpp"

namespace orlo::linux_backend {

// Reads screen text with Tesseract's LSTM engine and its dictionary. Finds the runs of text
// itself (screens are not pages), prepares each one (grey, dark on light, borders out,
// scaled up) and has Tesseract read it as one line. Keeps one engine per calling thread,
// loaded on that thread's first call and reused for every later one.
class TesseractRecognizer final : public TextRecognizer {
  public:
    struct Options {
        std::string language = "eng";
        // Upscaling of each run before reading; 0 chooses it from the run's text height.
        int scale = 0;
    };

    TesseractRecognizer();
    explicit TesseractRecognizer(Options options);
    ~TesseractRecognizer() override;

    std::optional<std::vector<std::shared_ptr<const TextObservation>>> recognizeText(
        const Image& image) override;

    // Loads the calling thread's engine now rather than on its first image; false when the
    // language model cannot be loaded.
    bool prepareThisThread();
    // How many threads have an engine loaded.
    std::size_t loadedEngines();

  private:
    class Engine;
    Engine* engineOfThisThread();

    Options options_;
    std::mutex mutex_;  // guards engines_ only; each engine is used by its own thread
    std::map<std::thread::id, std::unique_ptr<Engine>> engines_;
};

}  // namespace orlo::linux_backend
