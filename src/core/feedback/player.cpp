#include "core/feedback/player.hpp"

#include <chrono>
#include <thread>

namespace orlo {

namespace {
constexpr const char* kToneOutputFailed = "Tone output unavailable: ";
constexpr auto kToneDuration = std::chrono::microseconds(100000);
// A server that is away is asked for again at most this often, however fast the keys come.
constexpr auto kRetryPause = std::chrono::seconds(1);
}  // namespace

Player::Player(AudioOutput& output, Logger& logger, Clock clock)
    : output_(output), logger_(logger), clock_(std::move(clock)) {}

Player::~Player() {
    std::lock_guard lock(control_);
    if (running_) output_.stop();
}

void Player::playTone(float frequency, float pan) {
    keepOutputRunning();
    // Events are dropped while no output pulls them, so a later start plays no stale tone.
    if (running_) events_.push({Event::Kind::tone, frequency, pan});
    std::this_thread::sleep_for(kToneDuration);
    if (running_) events_.push({Event::Kind::closeGate, 0, 0});
}

std::vector<AudioOutput::Device> Player::outputDevices() {
    startIfNeverStarted();
    std::lock_guard lock(control_);
    return output_.outputDevices();
}

void Player::stop() {
    startIfNeverStarted();
    std::lock_guard lock(control_);
    if (!running_) return;
    output_.stop();
    running_ = false;
}

void Player::setOutputDevice(std::string_view name) {
    startIfNeverStarted();
    std::lock_guard lock(control_);
    output_.setDevice(name);
}

void Player::start() {
    std::call_once(firstUse_, [] {});  // an explicit start is the first use too
    std::lock_guard lock(control_);
    startOutput();
}

void Player::startIfNeverStarted() {
    std::call_once(firstUse_, [this] {
        std::lock_guard lock(control_);
        startOutput();
    });
}

void Player::keepOutputRunning() {
    startIfNeverStarted();
    std::lock_guard lock(control_);
    if (running_) {
        const auto failure = output_.failure();
        if (!failure) return;
        // Stopped at once: the output's thread must not keep trying a server that is gone.
        output_.stop();
        running_ = false;
        reportFailure(*failure);
        nextAttempt_ = clock_() + kRetryPause;
        return;
    }
    if (clock_() >= nextAttempt_) startOutput();
}

void Player::startOutput() {
    if (running_) return;
    // The output is stopped, so this thread may drain what the audio thread left behind.
    Event stale;
    while (events_.pop(stale)) {
    }
    if (auto failure = output_.start(*this)) {
        reportFailure(*failure);
        nextAttempt_ = clock_() + kRetryPause;
        return;
    }
    running_ = true;
    failureLogged_ = false;
}

void Player::reportFailure(const std::string& reason) {
    if (failureLogged_) return;
    logger_.log(kToneOutputFailed + reason);
    failureLogged_ = true;
}

void Player::prepare(double sampleRate) {
    graph_.setSampleRate(sampleRate);
}

void Player::render(float* interleavedStereo, std::size_t frames) noexcept {
    Event event;
    while (events_.pop(event)) {
        if (event.kind == Event::Kind::tone) {
            graph_.startTone(event.frequency, event.pan);
        } else {
            graph_.closeGate();
        }
    }
    graph_.render(interleavedStereo, frames);
}

}  // namespace orlo
