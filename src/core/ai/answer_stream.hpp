#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orlo {

inline constexpr const char* kAnswerBrokeOff = "The answer broke off before its end.";
inline constexpr const char* kAnswerHeldNoText = "The answer held no text.";
inline constexpr const char* kServerReportedError = "The server reported an error: ";

// How a server frames the events of a streamed answer.
enum class StreamFormat {
    serverSentEvents,  // "data: {...}" lines, events apart by a blank line, "data: [DONE]" last
    jsonLines,         // one JSON object a line
};

// The token counts some services send with the last event.
struct TokenUsage {
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    std::int64_t totalTokens = 0;
};

// What one event of a stream says.
struct StreamEvent {
    std::string text;                  // the next piece of the answer, often empty
    bool last = false;                 // the server says the answer is complete
    std::optional<std::string> error;  // the server's own words about a failure
    std::optional<TokenUsage> usage;
};

// Reads one decoded event of a particular service; throws nlohmann::json::exception when the
// event is not of the service's shape.
using EventReader = std::function<StreamEvent(const nlohmann::json& event)>;

// The events of the OpenAI chat form (also llama.cpp's): the delta's content or refusal, an
// "error" object, and the usage of the last event.
StreamEvent readChatEvent(const nlohmann::json& event);

// Cuts a growing text into sentences to be spoken as soon as each is complete: a sentence ends
// at ".", "!" or "?" followed by white space, and at a line feed. A run that grows too long
// without one is cut at its last blank, so a list without full stops still gets spoken.
class SentenceSplitter {
  public:
    // Takes the next piece of text; answers the sentences it completes, trimmed, none empty.
    std::vector<std::string> add(std::string_view text);
    // The unfinished rest, trimmed (possibly empty); the splitter is empty afterwards.
    std::string rest();

  private:
    std::string pending_;
    std::size_t scanned_ = 0;
};

// One streamed answer: bytes in, finished sentences out, the whole text kept for the
// clipboard. Not thread-safe; all calls come from the network thread in order.
class AnswerStream {
  public:
    AnswerStream(StreamFormat format, EventReader reader);

    // What a piece of the stream, or its end, brought.
    struct Step {
        std::vector<std::string> sentences;  // to speak now
        std::optional<std::string> failure;  // to say instead of anything more; ends the stream
    };

    // Takes the next bytes. After a failure nothing more is read.
    Step feed(std::string_view bytes);
    // The transfer ended cleanly: the last events, the rest of the text as sentences, and a
    // failure when the server never said the answer was complete or it held no text.
    Step finish();

    // Everything the events brought so far, exactly as received.
    const std::string& text() const { return text_; }
    const std::optional<TokenUsage>& usage() const { return usage_; }
    bool failed() const { return failed_; }

  private:
    void line(std::string_view line, Step& step);
    void dispatch(const std::string& data, Step& step);
    void fail(std::string why, Step& step);

    StreamFormat format_;
    EventReader reader_;
    std::string partialLine_;
    std::string eventData_;  // the data lines of the server-sent event being read
    std::string text_;
    SentenceSplitter sentences_;
    std::optional<TokenUsage> usage_;
    bool complete_ = false;
    bool failed_ = false;
};

}  // namespace orlo
