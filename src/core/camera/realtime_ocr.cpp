#include "core/camera/realtime_ocr.hpp"

#include <atomic>
#include <cassert>

#include "core/camera/word_difference.hpp"
#include "core/support/image_hash.hpp"
#include "core/support/printed_form.hpp"

namespace orlo {
namespace {

constexpr const char* kNothingToWatch = "RealTime OCR found no area to watch";
constexpr const char* kWatching = "RealTime OCR watches ";

}  // namespace

// One run of the loop. `stopped` is the only field both threads touch; the rest belongs to
// whichever thread runs the current round (rounds never overlap: the next is queued only
// when the last has come back).
struct RealtimeOcr::Loop {
    explicit Loop(Rect watched) : area(watched) {}

    const Rect area;
    std::atomic<bool> stopped{false};
    std::optional<std::uint64_t> lastPicture;
    std::string previousText;  // the last text that produced speech
};

RealtimeOcr::RealtimeOcr(RealtimeOcrServices services) : s_(services), tasks_(s_.mainThread) {}

RealtimeOcr::~RealtimeOcr() {
    if (loop_) loop_->stopped = true;
}

void RealtimeOcr::toggle() {
    assert(s_.mainThread.isCurrent());
    if (on_) {
        s_.speech.speakWithSynthesizer(kRealtimeStopping);
        stop();
        return;
    }
    s_.speech.speakWithSynthesizer(kRealtimeStarted);
    on_ = true;
    start();
}

void RealtimeOcr::start() {
    const LocatedTarget target = s_.capture.locateTarget();
    if (!target.frame || target.cancelled) {
        s_.logger.log(kNothingToWatch);
        return;
    }
    if (s_.navigation.scanTarget == ScanTarget::window) {
        s_.navigation.appName = target.appName;
        s_.navigation.windowName = target.windowName;
    }
    s_.logger.log(kWatching + printedRect(*target.frame));
    loop_ = std::make_shared<Loop>(*target.frame);
    queueRound();
}

void RealtimeOcr::stop() {
    on_ = false;
    pause_.reset();
    if (loop_) loop_->stopped = true;
    loop_.reset();
}

void RealtimeOcr::queueRound() {
    s_.runner.run(
        [loop = loop_, &screen = s_.screen, &texts = s_.texts, poster = tasks_.poster(), this] {
            // Switched off, or Orlo quit, while this round waited for the runner.
            if (loop->stopped) return;
            Round round = runRound(*loop, screen, texts);
            poster.post([this, loop, round = std::move(round)]() mutable {
                finishRound(loop, std::move(round));
            });
        });
}

RealtimeOcr::Round RealtimeOcr::runRound(Loop& loop, ScreenCapture& screen, TextRecognizer& texts) {
    Round round;
    ScreenShot shot = screen.capture(loop.area);
    if (!shot.image) return round;
    // A still screen reads as it did last time: no words could be new, so the recognition,
    // the costly part, is skipped. That keeps a watched window that does not change cheap.
    const std::uint64_t hash = imageHash(*shot.image);
    if (loop.lastPicture == hash) return round;
    loop.lastPicture = hash;
    round.picture = std::make_shared<const Image>(std::move(*shot.image));

    const auto observations = texts.recognizeText(*round.picture);
    std::string current;
    if (observations) {
        for (const auto& observation : *observations) {
            if (!current.empty()) current += ' ';
            current += observation->bestString();
        }
    }
    round.words = newWords(loop.previousText, current);
    if (round.words) loop.previousText = std::move(current);
    return round;
}

void RealtimeOcr::finishRound(const std::shared_ptr<Loop>& loop, Round round) {
    if (loop != loop_) return;  // switched off meanwhile: at most this one result is dropped
    // A result being navigated keeps its own picture: "Identify Object" crops it.
    if (round.picture && !s_.navigation.navigationActive)
        s_.navigation.capturedImage = std::move(round.picture);
    // Text that vanished leaves nothing to say; an empty utterance would only cut off the
    // words still being spoken.
    if (round.words && !round.words->empty())
        s_.speech.speak(*round.words, Announcement::background);
    pause_ = tasks_.postDelayed(s_.pause, [this] { queueRound(); });
}

}  // namespace orlo
