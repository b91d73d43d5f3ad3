#include "linux/speech/speech_dispatcher_client.hpp"

#include <libspeechd.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace orlo::linux_backend {

namespace {

constexpr const char* kClientName = "orlo";
// One connection per kind of announcement: speech-dispatcher cancels per connection.
constexpr const char* kConnectionNames[] = {"speech", "notices"};
constexpr int kChannels = 2;
constexpr int kAllChannels = -1;
constexpr const char* kUnavailable = "Speech synthesizer unavailable: ";
constexpr const char* kNotAnswering = "speech-dispatcher is not answering";
constexpr const char* kNotTaken = "speech-dispatcher did not take the text";
constexpr auto kShutdownWait = std::chrono::seconds(1);
// After a failed connection attempt (which may include starting the daemon, seconds long),
// texts fail at once for this long instead of each trying again: a daemon that comes back is
// used within a second, and a daemon that stays away costs one attempt a second.
constexpr auto kRetryPause = std::chrono::seconds(1);

struct CloseConnection {
    void operator()(SPDConnection* connection) const { spd_close(connection); }
};
using Connection = std::unique_ptr<SPDConnection, CloseConnection>;

// A caller of sayAndWait. `abandoned` (guarded by the state's mutex) is set when it stopped
// waiting; the worker then treats the text like one of say.
struct Waiter {
    std::promise<std::optional<std::string>> answer;
    bool abandoned = false;
};

struct Task {
    bool stop = false;  // a cancel of `channel` instead of a text
    int channel = 0;    // kAllChannels only for a stop
    SPDPriority priority = SPD_MESSAGE;
    std::string text;
    std::shared_ptr<Waiter> waiter;  // null: nobody waits
};

int channelOf(Announcement kind) {
    return kind == Announcement::mustHear ? 1 : 0;
}

// A text that answers the user's key goes before the screen reader's messages: otherwise it
// waits behind the screen reader's echo of that very key. Important messages queue among
// themselves, so notices are still heard whole, and Orlo's own cancel still stops them.
SPDPriority priorityOf(Announcement kind) {
    return kind == Announcement::background ? SPD_MESSAGE : SPD_IMPORTANT;
}

}  // namespace

struct SpeechDispatcherClient::State {
    Logger* logger;  // cleared when the client goes while the worker is stuck
    VoiceSource voiceSource;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    bool stopping = false;
    bool finished = false;
    std::optional<std::chrono::steady_clock::time_point> busySince;
    bool failureReported = false;
    // Touched only by the worker, like the three below.
    Connection connections[kChannels];
    std::optional<SpeechVoice> voices[kChannels];  // what each open connection speaks with
    std::optional<std::chrono::steady_clock::time_point> retryAfter;
    std::string openError;

    std::optional<std::string> open(int channel, const std::optional<SpeechVoice>& voice);
    std::optional<std::string> deliver(const Task& task);
    void cancel(int channel);
    void run();
    void log(const std::string& message) {
        std::lock_guard lock(mutex);
        if (logger) logger->log(message);
    }
};

std::optional<std::string> SpeechDispatcherClient::State::open(
    int channel, const std::optional<SpeechVoice>& voice) {
    char* error = nullptr;
    Connection connection(spd_open2(kClientName, kConnectionNames[channel], nullptr,
                                    SPD_MODE_SINGLE, nullptr, 1, &error));
    if (!connection) {
        std::string reason = error ? error : "could not connect to speech-dispatcher";
        std::free(error);
        return reason;
    }
    std::free(error);
    SPDConnection* c = connection.get();
    if (!voice) {
        // Set explicitly (speech-dispatcher's documented defaults) so that Orlo sounds the
        // same whatever a previous connection or client left behind.
        spd_set_voice_rate(c, 0);
        spd_set_voice_type(c, SPD_MALE1);
    } else {
        // The module first: a language or voice name belongs to the module that speaks.
        if (!voice->outputModule.empty()) spd_set_output_module(c, voice->outputModule.c_str());
        if (!voice->language.empty()) spd_set_language(c, voice->language.c_str());
        if (!voice->synthesisVoice.empty())
            spd_set_synthesis_voice(c, voice->synthesisVoice.c_str());
        if (voice->rate) spd_set_voice_rate(c, *voice->rate);
        if (voice->pitch) spd_set_voice_pitch(c, *voice->pitch);
        if (voice->volume) spd_set_volume(c, *voice->volume);
    }
    connections[channel] = std::move(connection);
    voices[channel] = voice;
    return std::nullopt;
}

std::optional<std::string> SpeechDispatcherClient::State::deliver(const Task& task) {
    // An empty SPEAK is refused by the daemon; there is nothing to say anyway.
    if (task.text.empty()) return std::nullopt;
    const auto voice = voiceSource ? voiceSource() : std::nullopt;
    Connection& connection = connections[task.channel];
    // A changed voice starts on a fresh connection, so that nothing of the old one lingers
    // (speech-dispatcher has no "back to the default module").
    if (connection && voices[task.channel] != voice) connection.reset();
    // Second attempt on a fresh connection: the daemon may have gone away since the last text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connection) {
            const auto now = std::chrono::steady_clock::now();
            if (retryAfter && now < *retryAfter) return openError;
            if (auto error = open(task.channel, voice)) {
                retryAfter = now + kRetryPause;
                openError = *error;
                return error;
            }
            retryAfter.reset();
        }
        if (spd_say(connection.get(), task.priority, task.text.c_str()) >= 0) return std::nullopt;
        connection.reset();
    }
    return std::string(kNotTaken);
}

void SpeechDispatcherClient::State::cancel(int channel) {
    for (int c = 0; c < kChannels; ++c) {
        if ((channel != kAllChannels && c != channel) || !connections[c]) continue;
        // A cancel that fails means the daemon went away: the next text reconnects.
        if (spd_cancel(connections[c].get()) < 0) connections[c].reset();
    }
}

void SpeechDispatcherClient::State::run() {
    // libspeechd writes to its socket with write(): a daemon that just died must not kill
    // Orlo with SIGPIPE. The mask is per thread and inherited by libspeechd's reader thread.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return stopping || !tasks.empty(); });
            if (stopping) break;
            task = std::move(tasks.front());
            tasks.pop_front();
            busySince = std::chrono::steady_clock::now();
        }
        std::optional<std::string> error;
        if (task.stop) {
            cancel(task.channel);
        } else {
            error = deliver(task);
        }
        bool reportFailure = false;
        {
            std::lock_guard lock(mutex);
            busySince.reset();
            if (stopping) break;
            if (task.waiter && !task.waiter->abandoned) {
                task.waiter->answer.set_value(error);
            } else if (!task.stop) {
                reportFailure = error && !failureReported;
                failureReported = error.has_value();
            }
        }
        if (reportFailure) log(kUnavailable + *error);
    }
    for (auto& connection : connections) connection.reset();
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
}

SpeechDispatcherClient::SpeechDispatcherClient(Logger& logger, VoiceSource voice)
    : state_(std::make_shared<State>()) {
    state_->logger = &logger;
    state_->voiceSource = std::move(voice);
    std::thread([state = state_] { state->run(); }).detach();
}

SpeechDispatcherClient::~SpeechDispatcherClient() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->logger = nullptr;
    state_->changed.notify_all();
    state_->changed.wait_for(lock, kShutdownWait, [this] { return state_->finished; });
}

void SpeechDispatcherClient::say(std::string_view text, Announcement kind) {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back({false, channelOf(kind), priorityOf(kind), std::string(text), nullptr});
    state_->changed.notify_all();
}

std::optional<std::string> SpeechDispatcherClient::sayAndWait(std::string_view text,
                                                              Announcement kind,
                                                              std::chrono::milliseconds timeout) {
    auto waiter = std::make_shared<Waiter>();
    auto answer = waiter->answer.get_future();
    {
        std::lock_guard lock(state_->mutex);
        // A hand-over already stuck for longer than the time-out means the daemon hangs:
        // answer at once, without queueing, instead of making every key press wait again.
        if (state_->busySince && std::chrono::steady_clock::now() - *state_->busySince > timeout)
            return std::string(kNotAnswering);
        state_->tasks.push_back(
            {false, channelOf(kind), priorityOf(kind), std::string(text), waiter});
        state_->changed.notify_all();
    }
    if (answer.wait_for(timeout) != std::future_status::ready) {
        std::lock_guard lock(state_->mutex);
        // The worker answers under the same lock, so the answer is either there now or
        // will be handled by the worker as a text nobody waits for.
        if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            waiter->abandoned = true;
            return std::nullopt;
        }
    }
    return answer.get();
}

void SpeechDispatcherClient::stop(Announcement kind) {
    const int channel = channelOf(kind);
    std::lock_guard lock(state_->mutex);
    // Texts nobody waits for are dropped here; a waited one goes to the daemon and is
    // cancelled there by the stop queued behind it.
    std::erase_if(state_->tasks, [channel](const Task& task) {
        return !task.stop && task.channel == channel && !task.waiter;
    });
    state_->tasks.push_back({true, channel, SPD_MESSAGE, {}, nullptr});
    state_->changed.notify_all();
}

void SpeechDispatcherClient::stopAll() {
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->tasks, [](const Task& task) { return !task.stop && !task.waiter; });
    state_->tasks.push_back({true, kAllChannels, SPD_MESSAGE, {}, nullptr});
    state_->changed.notify_all();
}

}  // namespace orlo::linux_backend
