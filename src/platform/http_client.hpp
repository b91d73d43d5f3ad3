#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlo {

// No answer of a service Orlo asks is near this long; reading more only fills memory.
inline constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;
inline constexpr const char* kAnswerTooLong = "The answer of the server is too long.";

// One HTTP request as the caller builds it.
struct HttpRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;  // name, value
    std::string body;                                          // sent as is when not empty
    std::chrono::milliseconds timeout{60'000};                 // for the whole exchange
    // Gives up when no byte arrives for this long once the request is sent; zero waits for
    // the whole time-out. Whole seconds.
    std::chrono::seconds idleTimeout{0};
    // Only https, redirects included: for files whose transport must be private.
    bool secureOnly = false;
};

// Why a request gave no HTTP answer.
struct HttpError {
    bool cancelled = false;   // the caller cancelled it; nothing to report to anyone
    std::string description;  // a plain-language sentence, for example "Could not connect to
                              // the server."; never holds a request header
};

// How a request ended: either an error, or the answer the server gave.
struct HttpResult {
    std::optional<HttpError> error;
    std::optional<int> status;  // nothing when the answer was not an HTTP response
    std::string body;           // the body bytes, empty when the answer had none; a longer
                                // body than kMaxAnswerBytes is an error instead
};

// A request in flight. Destroying it cancels the request silently.
class HttpTask {
  public:
    virtual ~HttpTask() = default;
    HttpTask() = default;
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    // Stops the request; its completion then reports a cancelled error, unless it already ran.
    virtual void cancel() = 0;
};

// Sends HTTP(S) requests in the background, with peer and host verification always on.
class HttpClient {
  public:
    using Completion = std::function<void(HttpResult result)>;
    // Takes the next bytes of a streamed answer's body, on the network thread; false stops the
    // transfer, whose completion then reports an error.
    using BodyPieces = std::function<bool(std::string_view piece)>;

    virtual ~HttpClient() = default;
    HttpClient() = default;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the request and returns at once; the completion runs exactly once on the client's
    // network thread, unless the returned task is destroyed first: from then on it never runs,
    // and a completion already running on the network thread is waited for.
    virtual std::unique_ptr<HttpTask> start(HttpRequest request, Completion completion) = 0;

    // As start, but the body of a status-200 answer goes to `pieces` as it arrives, with no
    // length limit, and the result's body stays empty; the body of any other status is kept
    // for the result as start keeps it. `pieces` never runs after the task is destroyed, nor
    // after the completion.
    virtual std::unique_ptr<HttpTask> startStreaming(HttpRequest request, BodyPieces pieces,
                                                     Completion completion) = 0;
};

}  // namespace orlo
