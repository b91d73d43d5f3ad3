#include "linux/speech/speech_dispatcher_client.hpp"

#include <libspeechd.h>
#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace orlo::linux_backend {

namespace {

constexpr const char* kClientName = "orlo";
constexpr const char* kConnectionName = "speech";
constexpr const char* kUnavailable = "Speech synthesizer unavailable: ";
constexpr const char* kNotAnswering = "speech-dispatcher is not answering";
constexpr auto kShutdownWait = std::chrono::seconds(1);
// After a failed connection attempt (which may include trying to start the daemon, seconds
// long), texts fail at once for this long instead of each trying again.
constexpr auto kRetryPause = std::chrono::seconds(5);

struct CloseConnection {
    void operator()(SPDConnection* connection) const { spd_close(connection); }
};
using Connection = std::unique_ptr<SPDConnection, CloseConnection>;

struct Task {
    std::string text;
    SpeechDispatcherClient::Priority priority;
    std::shared_ptr<std::promise<std::optional<std::string>>> done;  // null: nobody waits
};

}  // namespace

struct SpeechDispatcherClient::State {
    Logger* logger;  // cleared when the client goes while the worker is stuck
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    bool stopping = false;
    bool finished = false;
    std::optional<std::chrono::steady_clock::time_point> busySince;
    bool failureReported = false;
    Connection connection;  // touched only by the worker, like the two below
    std::optional<std::chrono::steady_clock::time_point> retryAfter;
    std::string openError;

    std::optional<std::string> open();
    std::optional<std::string> deliver(const Task& task);
    void run();
    void log(const std::string& message) {
        std::lock_guard lock(mutex);
        if (logger) logger->log(message);
    }
};

std::optional<std::string> SpeechDispatcherClient::State::open() {
    char* error = nullptr;
    connection.reset(
        spd_open2(kClientName, kConnectionName, nullptr, SPD_MODE_THREADED, nullptr, 1, &error));
    if (!connection) {
        std::string reason = error ? error : "could not connect to speech-dispatcher";
        std::free(error);
        return reason;
    }
    std::free(error);
    // Set explicitly (speech-dispatcher's documented defaults) so that Orlo sounds the same
    // whatever a previous connection or client left behind.
    spd_set_voice_rate(connection.get(), 0);
    spd_set_voice_type(connection.get(), SPD_MALE1);
    return std::nullopt;
}

std::optional<std::string> SpeechDispatcherClient::State::deliver(const Task& task) {
    // An empty SPEAK is refused by the daemon; there is nothing to say anyway.
    if (task.text.empty()) return std::nullopt;
    const SPDPriority priority = task.priority == Priority::message ? SPD_MESSAGE : SPD_TEXT;
    // Second attempt on a fresh connection: the daemon may have gone away since the last text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connection) {
            if (retryAfter && std::chrono::steady_clock::now() < *retryAfter) return openError;
            if (auto error = open()) {
                retryAfter = std::chrono::steady_clock::now() + kRetryPause;
                openError = *error;
                return error;
            }
            retryAfter.reset();
        }
        if (spd_say(connection.get(), priority, task.text.c_str()) >= 0) return std::nullopt;
        connection.reset();
    }
    return std::string("speech-dispatcher did not take the text");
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
        auto error = deliver(task);
        bool reportFailure = false;
        {
            std::lock_guard lock(mutex);
            busySince.reset();
            if (stopping) break;
            if (!task.done) {
                reportFailure = error && !failureReported;
                failureReported = error.has_value();
            }
        }
        if (reportFailure) log(kUnavailable + *error);
        if (task.done) task.done->set_value(std::move(error));
    }
    connection.reset();
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
}

SpeechDispatcherClient::SpeechDispatcherClient(Logger& logger) : state_(std::make_shared<State>()) {
    state_->logger = &logger;
    std::thread([state = state_] { state->run(); }).detach();
}

SpeechDispatcherClient::~SpeechDispatcherClient() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->logger = nullptr;
    state_->changed.notify_all();
    state_->changed.wait_for(lock, kShutdownWait, [this] { return state_->finished; });
}

void SpeechDispatcherClient::say(std::string_view text, Priority priority) {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back({std::string(text), priority, nullptr});
    state_->changed.notify_all();
}

std::optional<std::string> SpeechDispatcherClient::sayAndWait(std::string_view text,
                                                              Priority priority,
                                                              std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    auto answer = done->get_future();
    {
        std::lock_guard lock(state_->mutex);
        // A hand-over already stuck for longer than the time-out means the daemon hangs:
        // answer at once instead of making every key press wait again.
        if (state_->busySince && std::chrono::steady_clock::now() - *state_->busySince > timeout)
            return std::string(kNotAnswering);
        state_->tasks.push_back({std::string(text), priority, done});
        state_->changed.notify_all();
    }
    if (answer.wait_for(timeout) != std::future_status::ready) return std::string(kNotAnswering);
    return answer.get();
}

}  // namespace orlo::linux_backend
