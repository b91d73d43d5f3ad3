#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "core/support/logger.hpp"
#include "linux/recognition/tesseract_engine.hpp"
#include "platform/text_recognizer.hpp"

namespace orlo::linux_backend {

// Reads a picture in a process that ends afterwards (`orlo scan`), where loading is most of
// the work: a single engine loads while the picture is decoded and its runs are found, and is
// then shared with forked copies of the process, one per further core, instead of loading a
// second, for a picture with enough text to repay them. Reads the runs as the app's recognizer
// does.
class OneShotRecognizer final : public TextRecognizer {
  public:
    explicit OneShotRecognizer(Logger& log, std::string language = "eng",
                               std::size_t copies = defaultCopies());
    ~OneShotRecognizer() override;

    // Starts loading the engine on a thread of its own; returns at once.
    void startLoading();
    // Waits for the engine, loading it here if need be; false when the language model cannot
    // be loaded.
    bool waitUntilReady();

    std::optional<std::vector<std::shared_ptr<const TextObservation>>> recognizeText(
        const Image& image) override;

    // One copy per further core, at most one, as the app has at most two engines.
    static std::size_t defaultCopies();

    // A copy costs about 35 ms of processor time (the pages both processes write are copied
    // then) and halves the reading: on the sample set a dialog of 70 glyph cells waits 40 ms
    // less for it, a list of 270 cells 170 ms less for nothing. Below this one process reads.
    static constexpr double kCellsWorthACopy = 150;

  private:
    Logger& log_;
    const std::string language_;
    const std::size_t copies_;
    std::thread loading_;
    std::unique_ptr<TesseractEngine> engine_;  // written by `loading_` until it is joined
};

}  // namespace orlo::linux_backend
