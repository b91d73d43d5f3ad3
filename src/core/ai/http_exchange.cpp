#include "core/ai/http_exchange.hpp"

#include "core/support/secret_redaction.hpp"
#include "core/support/utf8.hpp"

namespace orlo {

std::string credentialOf(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (name != "Authorization") continue;
        const auto blank = value.find(' ');
        return blank == std::string::npos ? value : value.substr(blank + 1);
    }
    return {};
}

namespace {

// Whatever credential a request carried is struck from what comes back, before any handler
// reads it: a service may quote the key it was given in an error or an answer, and those words
// are spoken, logged and copied.
void redact(HttpResult& result, const SecretRedaction& redaction) {
    result.body = redaction.redact(std::move(result.body));
    if (result.error) result.error->description = redaction.redact(result.error->description);
}

}  // namespace

void Reply::post(std::function<void()> effect) const {
    HttpExchange* exchange = exchange_;
    const std::uint64_t request = request_;
    exchange->mainThread().post([exchange, request, effect = std::move(effect)] {
        if (exchange->isNewest(request)) effect();
    });
}

void Reply::speakWithSynthesizer(std::string text) const {
    // Failures quote the server's or the decoder's words, which may hold stray bytes.
    if (!isValidUtf8(text)) text = withInvalidUtf8Replaced(text);
    SpeechOutput& speech = exchange_->speech();
    post([&speech, text = std::move(text)] { speech.speakWithSynthesizer(text); });
}

HttpExchange::HttpExchange(HttpClient& client, MainThread& mainThread, SpeechOutput& speech,
                           Logger& logger)
    : client_(client), mainThread_(mainThread), speech_(speech), logger_(logger) {}

HttpExchange::~HttpExchange() = default;

Reply HttpExchange::begin(HttpRequest& request, std::string method,
                          const std::optional<std::string>& serviceName) {
    request.method = std::move(method);
    request.timeout = kRequestTimeout;
    bool hasContentType = false;
    for (auto& [name, value] : request.headers) {
        if (name == "Content-Type") {
            value = "application/json";
            hasContentType = true;
        }
    }
    if (!hasContentType) request.headers.emplace_back("Content-Type", "application/json");

    // Destroying the older task cancels it without its completion ever running, and effects it
    // has already posted are dropped because it is no longer the newest.
    slot_.reset();
    const Reply reply(*this, ++newest_);
    if (serviceName) {
        speech_.speakWithSynthesizer(kGettingResponseFrom + *serviceName + kPleaseWait);
    }
    return reply;
}

void HttpExchange::performRequest(HttpRequest request, std::string method,
                                  std::optional<std::string> serviceName, BodyHandler completion) {
    const Reply reply = begin(request, std::move(method), serviceName);
    SecretRedaction redaction(credentialOf(request));
    slot_ =
        client_.start(std::move(request), [this, reply, redaction = std::move(redaction),
                                           completion = std::move(completion)](HttpResult result) {
            redact(result, redaction);
            handleResponse(reply, std::move(result), completion);
        });
}

void HttpExchange::performQuery(HttpRequest request, std::string method,
                                std::optional<std::string> serviceName, ResultHandler handler) {
    const Reply reply = begin(request, std::move(method), serviceName);
    SecretRedaction redaction(credentialOf(request));
    slot_ = client_.start(std::move(request), [reply, redaction = std::move(redaction),
                                               handler = std::move(handler)](HttpResult result) {
        if (result.error && result.error->cancelled) return;
        redact(result, redaction);
        handler(reply, std::move(result));
    });
}

void HttpExchange::performStreaming(HttpRequest request, std::string method,
                                    std::optional<std::string> serviceName,
                                    StreamHandlers handlers) {
    const Reply reply = begin(request, std::move(method), serviceName);
    request.idleTimeout = streamIdle_;
    auto shared = std::make_shared<StreamHandlers>(std::move(handlers));
    // Pieces and the end arrive one after the other on the network thread.
    struct Redacting {
        SecretRedaction redaction;
        bool stopped = false;  // a piece handler wanted no more
    };
    auto redacting = std::make_shared<Redacting>(Redacting{SecretRedaction(credentialOf(request))});
    slot_ = client_.startStreaming(
        std::move(request),
        [reply, shared, redacting](std::string_view piece) {
            const std::string text = redacting->redaction.feed(piece);
            if (text.empty()) return true;
            redacting->stopped = !shared->piece(reply, text);
            return !redacting->stopped;
        },
        [reply, shared, redacting](HttpResult result) {
            if (result.error && result.error->cancelled) return;
            // What was held back in case the key began there.
            const std::string rest = redacting->redaction.finish();
            if (!rest.empty() && !redacting->stopped) shared->piece(reply, rest);
            const SecretRedaction& redaction = redacting->redaction;
            redact(result, redaction);
            shared->end(reply, std::move(result));
        });
}

std::optional<std::string> HttpExchange::failureText(const HttpResult& result) {
    if (result.error) return kConnectionError + result.error->description;
    if (!result.status) return std::string(kInvalidResponse);
    if (*result.status != 200) return kHttpErrorStatus + std::to_string(*result.status);
    if (result.body.empty()) return std::string(kNoDataReceived);
    return std::nullopt;
}

void HttpExchange::handleResponse(const Reply& reply, HttpResult result,
                                  const BodyHandler& completion) {
    if (result.error && result.error->cancelled) return;
    if (auto failure = failureText(result)) {
        reply.speakWithSynthesizer(std::move(*failure));
        return;
    }
    // Each engine logs the body once, under its own name.
    completion(reply, std::move(result.body));
}

std::string bodyLogText(const std::string& body) {
    if (isValidUtf8(body)) return body;
    return "(answer of " + std::to_string(body.size()) + " bytes that are not UTF-8 text)";
}

}  // namespace orlo
