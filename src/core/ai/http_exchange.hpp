#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
// A streamed answer that stays silent this long has stopped; a local model on a CPU may think
// a minute over a large picture before its first word.
inline constexpr std::chrono::seconds kStreamIdleTimeout{180};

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
// Takes how a request ended, whatever the outcome but a cancellation, on the network thread.
using ResultHandler = std::function<void(const Reply& reply, HttpResult result)>;

// What a streamed request hands back, on the network thread, in order.
struct StreamHandlers {
    // The next bytes of a status-200 body; false stops the transfer (the end then still runs).
    std::function<bool(const Reply& reply, std::string_view piece)> piece;
    // How the transfer ended; never for a cancelled one.
    ResultHandler end;
};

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

    // As performRequest, but every outcome (an error status, a refused connection) reaches
    // the handler, which decides what to say: for finding out what a server is and for
    // errors the engine can explain better. Main thread only.
    void performQuery(HttpRequest request, std::string method,
                      std::optional<std::string> serviceName, ResultHandler handler);

    // As performRequest, but the answer's body reaches the handlers piece by piece as it
    // arrives; silence longer than the stream idle time ends it. Main thread only.
    void performStreaming(HttpRequest request, std::string method,
                          std::optional<std::string> serviceName, StreamHandlers handlers);

    // Checks how a request ended and hands a good body to the completion; every failure is
    // spoken instead. Runs on the network thread.
    void handleResponse(const Reply& reply, HttpResult result, const BodyHandler& completion);

    // What the user hears about a result that is no good answer (not for a cancelled one), or
    // nothing for a status-200 answer with a body.
    static std::optional<std::string> failureText(const HttpResult& result);

    void setStreamIdleTimeout(std::chrono::seconds idle) { streamIdle_ = idle; }

    // Cancels the request in flight without a word; returns once a handler of it that is
    // running on the network thread has finished. Main thread only.
    void cancel() { slot_.reset(); }

    MainThread& mainThread() { return mainThread_; }
    SpeechOutput& speech() { return speech_; }
    Logger& logger() { return logger_; }
    // True while the request is the newest one.
    bool isNewest(std::uint64_t request) const { return newest_.load() == request; }

  private:
    // Cancels the request before, prepares this one and answers its reply. Main thread only.
    Reply begin(HttpRequest& request, std::string method,
                const std::optional<std::string>& serviceName);

    HttpClient& client_;
    MainThread& mainThread_;
    SpeechOutput& speech_;
    Logger& logger_;
    std::atomic<std::uint64_t> newest_{0};
    std::chrono::seconds streamIdle_ = kStreamIdleTimeout;
    std::unique_ptr<HttpTask> slot_;  // last: destroying it waits for a running completion
};

// The credential of the request's Authorization header ("Bearer KEY" gives KEY), or nothing.
// The exchange strikes it from everything the server sends back.
std::string credentialOf(const HttpRequest& request);

// The body as log text: the text itself when it is UTF-8, else a note of its size.
std::string bodyLogText(const std::string& body);

}  // namespace orlo
