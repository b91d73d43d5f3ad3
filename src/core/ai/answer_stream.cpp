/*
 * Turns the raw bytes of a streamed answer into finished sentences while it is still arriving.
 * feed() gathers bytes into lines, line() joins lines into events according to the framing, and
 * dispatch() decodes an event, keeps its text and passes it to the sentence splitter. finish()
 * belongs after the last feed(): it flushes what is still buffered and decides whether the answer
 * was complete. The first failure sets failed_, after which feed() and finish() return empty
 * steps.
 */
#include "core/ai/answer_stream.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/ai/engine.hpp"
#include "platform/http_client.hpp"

namespace orlo {
namespace {

using nlohmann::json;

// A sentence longer than this is cut at a blank rather than kept back from the listener.
constexpr std::size_t kLongestRun = 300;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// The server's words in an "error" value: {"message": ...}, a plain string, or the JSON.
std::string errorWords(const json& error) {
    if (error.is_string()) return error.get<std::string>();
    if (error.is_object()) {
        const auto message = error.find("message");
        if (message != error.end() && message->is_string()) return message->get<std::string>();
    }
    // Dumping with the replace handler keeps invalid UTF-8 in the server's words from throwing
    // while an error is being reported.
    return error.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A missing or non-integer count reads as 0, so an odd usage object does not spoil an answer that
// is otherwise good.
std::int64_t countOf(const json& usage, const char* key) {
    const auto value = usage.find(key);
    return value != usage.end() && value->is_number_integer() ? value->get<std::int64_t>() : 0;
}

}  // namespace

StreamEvent readChatEvent(const json& event) {
    if (!event.is_object()) {
        throw json::type_error::create(
            302, std::string("an event must be an object, found ") + event.type_name(), &event);
    }
    StreamEvent result;
    // A null "error" means no error. A real one ends the reading here, so text or usage in the
    // same event is ignored.
    if (const auto error = event.find("error"); error != event.end() && !error->is_null()) {
        result.error = errorWords(*error);
        return result;
    }
    if (const auto usage = event.find("usage"); usage != event.end() && usage->is_object()) {
        result.usage =
            TokenUsage{countOf(*usage, "prompt_tokens"), countOf(*usage, "completion_tokens"),
                       countOf(*usage, "total_tokens")};
    }
    const auto choices = event.find("choices");
    // An empty "choices" is normal: OpenAI sends the usage of a stream in an event without
    // choices. That is why the usage is read before this return.
    if (choices == event.end() || !choices->is_array() || choices->empty()) return result;
    const json& choice = choices->front();
    if (!choice.is_object()) return result;
    if (const auto delta = choice.find("delta"); delta != choice.end() && delta->is_object()) {
        // A refusal streams in its own field, in place of the content.
        for (const char* key : {"content", "refusal"}) {
            const auto text = delta->find(key);
            if (text != delta->end() && text->is_string()) result.text += text->get<std::string>();
        }
    }
    // The field is null until the last piece. The value of the string is not looked at, so an
    // answer that stopped with "length" counts as complete too.
    if (const auto reason = choice.find("finish_reason");
        reason != choice.end() && reason->is_string()) {
        result.last = true;
    }
    return result;
}

std::vector<std::string> SentenceSplitter::add(std::string_view text) {
    pending_.append(text);
    std::vector<std::string> sentences;
    // Takes the first `end` characters as a sentence and drops `skip` more. The buffer shrinks
    // from the front, so the scan has to restart at index 0 after each call.
    auto emit = [&](std::size_t end, std::size_t skip) {
        std::string sentence = trimmed(std::string_view(pending_).substr(0, end));
        if (!sentence.empty()) sentences.push_back(std::move(sentence));
        pending_.erase(0, end + skip);
    };
    // Resumes where the previous call stopped, so a long unfinished sentence is not scanned from
    // its start for each small piece.
    std::size_t i = scanned_;
    while (i < pending_.size()) {
        const char c = pending_[i];
        if (c == '\n') {
            emit(i + 1, 0);
            i = 0;
            continue;
        }
        if (c == '.' || c == '!' || c == '?') {
            // With "Pi is 3." in the buffer the scan waits on the stop: "14" arriving next makes
            // it a decimal number, " Next" makes it the end of a sentence.
            if (i + 1 == pending_.size()) break;  // the next character decides
            if (isBlank(pending_[i + 1])) {
                emit(i + 1, 0);
                i = 0;
                continue;
            }
        }
        ++i;
    }
    scanned_ = i;
    while (pending_.size() > kLongestRun) {
        // Looks backwards from index 300. With 450 characters and blanks at 120 and 290, the cut
        // is at 290; the blank itself is dropped and 159 characters stay pending.
        const auto blank = pending_.rfind(' ', kLongestRun);
        if (blank == std::string::npos || blank == 0) break;  // one huge word: wait for its end
        emit(blank, 1);
        scanned_ = std::min(scanned_, pending_.size());
    }
    return sentences;
}

std::string SentenceSplitter::rest() {
    std::string rest = trimmed(pending_);
    pending_.clear();
    scanned_ = 0;
    return rest;
}

AnswerStream::AnswerStream(StreamFormat format, EventReader reader)
    : format_(format), reader_(std::move(reader)) {}

AnswerStream::Step AnswerStream::feed(std::string_view bytes) {
    Step step;
    if (failed_) return step;
    // A network piece can end in the middle of a line or even of a UTF-8 character. Lines are cut
    // at the line feed byte, which never occurs inside such a character, so both are whole again
    // before decoding.
    partialLine_.append(bytes);
    std::size_t start = 0;
    for (;;) {
        const auto end = partialLine_.find('\n', start);
        if (end == std::string::npos) break;
        std::string_view text(partialLine_.data() + start, end - start);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        line(text, step);
        start = end + 1;
        if (failed_) return step;
    }
    // line() gets views into this buffer, so the lines already read are removed only after the
    // loop.
    partialLine_.erase(0, start);
    // Limits a line that never ends; the text gathered from events has its own limit in
    // dispatch().
    if (partialLine_.size() > kMaxAnswerBytes) fail(kAnswerTooLong, step);
    return step;
}

AnswerStream::Step AnswerStream::finish() {
    Step step;
    if (failed_) return step;
    // The last line may lack its line feed, and the last event its closing blank line. Both are
    // still read before completeness is judged.
    if (!partialLine_.empty()) {
        std::string last = std::move(partialLine_);
        partialLine_.clear();
        if (last.back() == '\r') last.pop_back();
        line(last, step);
    }
    if (!failed_ && !eventData_.empty()) {
        std::string data = std::move(eventData_);
        eventData_.clear();
        dispatch(data, step);
    }
    if (failed_) return step;
    // A broken-off answer does not hand out its unfinished sentence, but text() still holds it.
    if (!complete_) {
        fail(kAnswerBrokeOff, step);
    } else if (text_.empty()) {
        fail(kAnswerHeldNoText, step);
    } else if (std::string rest = sentences_.rest(); !rest.empty()) {
        step.sentences.push_back(std::move(rest));
    }
    return step;
}

void AnswerStream::line(std::string_view text, Step& step) {
    if (format_ == StreamFormat::jsonLines) {
        if (!trimmed(text).empty()) dispatch(std::string(text), step);
        return;
    }
    if (text.empty()) {
        if (!eventData_.empty()) {
            std::string data = std::move(eventData_);
            eventData_.clear();
            dispatch(data, step);
        }
        return;
    }
    if (text.front() == ':') return;  // a comment, sent by some servers to keep the line open
    const auto colon = text.find(':');
    // Without a colon the whole line is the field name and the value is empty.
    const std::string_view field = text.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (field == "data") {
        // Several data lines form one event: "data: {" and "data: }" become "{\n}", which is
        // parsed once the blank line arrives.
        if (!eventData_.empty()) eventData_ += '\n';
        eventData_.append(value);
    } else if (field == "error") {
        // llama.cpp names a failure in a field of its own.
        json error = json::parse(value, nullptr, false);
        // The value may be JSON with an inner "error", JSON without one, or plain words. It is
        // parsed without exceptions so that plain words can be passed on as they are.
        fail(kServerReportedError +
                 (error.is_discarded()
                      ? std::string(value)
                      : errorWords(error.contains("error") ? error["error"] : error)),
             step);
    }
}

void AnswerStream::dispatch(const std::string& data, Step& step) {
    // The end mark is not JSON, so it has to be recognised before parsing.
    if (format_ == StreamFormat::serverSentEvents && trimmed(data) == "[DONE]") {
        complete_ = true;
        return;
    }
    StreamEvent event;
    try {
        // Parsing and the reader throw the same exception family, so malformed JSON and an event
        // of the wrong shape end in the same failure.
        event = reader_(json::parse(data));
    } catch (const json::exception& error) {
        fail(kErrorDecodingJson + std::string(error.what()), step);
        return;
    }
    if (event.error) {
        fail(kServerReportedError + *event.error, step);
        return;
    }
    if (event.usage) usage_ = event.usage;
    if (event.last) complete_ = true;
    if (event.text.empty()) return;
    // text_ never grows beyond the limit, so the subtraction cannot wrap; adding the two sizes and
    // comparing afterwards would not give that assurance.
    if (event.text.size() > kMaxAnswerBytes - text_.size()) {
        fail(kAnswerTooLong, step);
        return;
    }
    text_ += event.text;
    for (std::string& sentence : sentences_.add(event.text)) {
        step.sentences.push_back(std::move(sentence));
    }
}

// Sentences already in the step stay there, so what was completed before the failure can still be
// spoken ahead of it.
void AnswerStream::fail(std::string why, Step& step) {
    failed_ = true;
    step.failure = std::move(why);
}

}  // namespace orlo
