#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/feedback/speech_output.hpp"
#include "core/support/logger.hpp"
#include "platform/http_client.hpp"
#include "platform/main_thread.hpp"

namespace orlo {

inline constexpr const char* kGettingResponseFrom = "Getting response from ";
inline constexpr const char* kPleaseWait = "... Please wait...";
inline constexpr const char* kConnectionError = "Connection error: ";
inline constexpr const char* kInvalidResponse = "Invalid response from server.";
inline constexpr const char* kHttpErrorStatus = "HTTP Error: Status code ";
inline constexpr const char* kNoDataReceived = "No data received from server.";

// Every request of the program waits this long for its answer.
inline constexpr std::chrono::seconds kRequestTimeout{600};

class HttpExchange;

// One request's way back to the main thread. The handlers of an answer run on the network
// thread; whatever they do to speech, the clipboard or the application state is posted
// through here and is dropped on arrival when a newer request has started meanwhile.
class Reply {
  public:
    Reply(HttpExchange& exchange, std::uint64_t request)
        : exchange_(&exchange), request_(request) {}

    // Runs the effect on the main thread, unless a newer request has started by then.
    void post(std::function<void()> effect) const;
    // Speaks through the synthesizer on the main thread (see post).
    void speakWithSynthesizer(std::string text) const;

  private:
    HttpExchange* exchange_;
    std::uint64_t request_;
};

// Takes the body of a good answer, on the network thread.
using BodyHandler = std::function<void(const Reply& reply, std::string body)>;

// The one HTTP exchange every engine talks through: at most one request in flight, a newer
// request silently cancelling the older one.
class HttpExchange {
  public:
    HttpExchange(HttpClient& client, MainThread& mainThread, SpeechOutput& speech, Logger& logger);
    ~HttpExchange();  // cancels the request in flight without a word
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Sends the request with the method, the 600 s time-out and a JSON content type, after
    // cancelling the one before; with a service name the user hears that the answer is being
    // fetched. Main thread only; returns at once.
    void performRequest(HttpRequest request, std::string method,
                        std::optional<std::string> serviceName, BodyHandler completion);

    // Checks how a request ended and hands a good body to the completion; every failure is
    // spoken instead. Runs on the network thread.
    void handleResponse(const Reply& reply, HttpResult result, const BodyHandler& completion);

    MainThread& mainThread() { return mainThread_; }
    SpeechOutput& speech() { return speech_; }
    Logger& logger() { return logger_; }
    // True while the request is the newest one.
    bool isNewest(std::uint64_t request) const { return newest_.load() == request; }

  private:
    HttpClient& client_;
    MainThread& mainThread_;
    SpeechOutput& speech_;
    Logger& logger_;
    std::atomic<std::uint64_t> newest_{0};
    std::unique_ptr<HttpTask> slot_;  // last: destroying it waits for a running completion
};

// The body as log text: the text itself when it is UTF-8, else a note of its size.
std::string bodyLogText(const std::string& body);

}  // namespace orlo
