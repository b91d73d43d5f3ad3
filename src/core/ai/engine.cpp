/*
 * Holds the steps the engines share: asking with the stored prompts, sending a streamed request,
 * and delivering or reporting the result. In streamAnswer() the piece and end handlers run after
 * the call has returned, so they share one AnswerStream and one redaction through shared pointers.
 * Pieces go through feed() and settle(); the end handler calls finish(), adds the closing lines,
 * logs the answer and delivers it. Clipboard changes are posted through the reply rather than made
 * on the network thread.
 */
#include "core/ai/engine.hpp"

#include <memory>
#include <utility>

#include "core/support/base64.hpp"
#include "core/support/secret_redaction.hpp"

namespace orlo {

void describe(EngineAsking& engine, const Image& image, const Settings& settings,
              SpeechOutput& speech) {
    if (settings.speakWhileAnswering) {
        // The first sentence cuts what Orlo was saying; the rest queue behind it. `first` is
        // only read and written on the main thread.
        auto sentence = [&speech, first = std::make_shared<bool>(true)](const Reply& reply,
                                                                        std::string text) {
            reply.post([&speech, first, text = std::move(text)] {
                // std::exchange reads the flag and clears it in one step: the first sentence gets
                // answerBegins, the later ones answerContinues.
                speech.speak(text, std::exchange(*first, false) ? Announcement::answerBegins
                                                                : Announcement::answerContinues);
            });
        };
        // Every word has been said by the time the whole answer is there.
        engine.ask(
            image, settings.systemPrompt, settings.prompt, [](const Reply&, std::string) {},
            sentence);
        return;
    }
    auto speakIt = [&speech](const Reply& reply, std::string text) {
        reply.post(
            [&speech, text = std::move(text)] { speech.speak(text, Announcement::interruptible); });
    };
    // The null sentence handler is what asks the engine for one whole answer instead of a stream.
    engine.ask(image, settings.systemPrompt, settings.prompt, speakIt, nullptr);
}

std::string serviceUrl(std::string_view address, std::string_view path) {
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    // With its trailing slashes gone, the address joins a path that starts with "/" without
    // doubling the slash.
    return std::string(address) + std::string(path);
}

void streamAnswer(EngineServices& s, HttpRequest request, std::optional<std::string> serviceName,
                  StreamedAnswer how, SentenceHandler sentences, AnswerCompletion completion) {
    auto stream = std::make_shared<AnswerStream>(how.format, how.reader);
    // The handlers capture the clipboard and the logger themselves, not `s`, so both must outlive
    // the request.
    Clipboard& clipboard = s.clipboard;
    Logger& logger = s.logger;
    // The exchange strikes the key from the bytes; a model that repeats it does so word piece
    // by word piece in separate events, so the decoded text is struck too. A key holds no
    // blank, so it never straddles two sentences.
    auto redaction = std::make_shared<const SecretRedaction>(credentialOf(request));
    // What arrived before a failure is kept where the user finds every answer.
    auto fail = [stream, redaction, &clipboard](const Reply& reply, std::string why) {
        reply.speakWithSynthesizer(redaction->redact(std::move(why)));
        // When nothing arrived before the failure, the clipboard keeps what the user had there.
        if (!stream->text().empty()) {
            reply.post([&clipboard, text = redaction->redact(stream->text())] {
                clipboard.setText(text);
            });
        }
    };
    auto settle = [sentences, fail, redaction](const Reply& reply, AnswerStream::Step& step) {
        // Finished sentences go out before the failure that came in the same step, which keeps the
        // spoken order equal to the order of arrival.
        for (std::string& sentence : step.sentences)
            sentences(reply, redaction->redact(std::move(sentence)));
        if (step.failure) fail(reply, std::move(*step.failure));
        return !step.failure;
    };

    StreamHandlers handlers;
    handlers.piece = [stream, settle](const Reply& reply, std::string_view piece) {
        AnswerStream::Step step = stream->feed(piece);
        return settle(reply, step);
    };
    handlers.end = [stream, settle, fail, redaction, how = std::move(how), sentences, &clipboard,
                    &logger,
                    completion = std::move(completion)](const Reply& reply, HttpResult result) {
        // A failure inside the stream was reported by settle() when it happened; going on would
        // report it a second time.
        if (stream->failed()) return;  // already said
        const bool answered = !result.error && result.status && *result.status == 200;
        if (!answered) {
            // The engine is consulted only when the server sent a status and the transfer itself
            // did not fail. If it answers true it has spoken, and the usual message is skipped.
            if (how.refused && result.status && !result.error && how.refused(reply, result)) {
                return;
            }
            fail(reply, HttpExchange::failureText(result).value_or(kAnswerBrokeOff));
            return;
        }
        AnswerStream::Step step = stream->finish();
        // finish() can still fail, for example when the end mark never came. Then there is no
        // closing, no log entry and no completion.
        if (!settle(reply, step)) return;
        std::string answer = redaction->redact(stream->text());
        if (how.closing) {
            const std::string closing = how.closing(*stream);
            // Leading line feeds separate the closing from the answer in the text but are not
            // spoken: "\nTotal tokens: 7" is heard as "Total tokens: 7". A closing that is empty
            // or holds nothing but line feeds is not spoken.
            if (const auto start = closing.find_first_not_of('\n'); start != std::string::npos) {
                sentences(reply, closing.substr(start));
            }
            answer += closing;
        }
        logger.log(how.logName + bodyLogText(answer));
        deliverAnswer(reply, clipboard, std::move(answer), completion);
    };
    // The request is moved away here, so its credential had to be read for the redaction before
    // this point.
    s.exchange.performStreaming(std::move(request), "POST", std::move(serviceName),
                                std::move(handlers));
}

std::optional<std::string> jpegBase64(const Image& image, ImageEncoder& encoder,
                                      SpeechOutput& speech) {
    // An empty image never reaches the encoder; it ends in the same message as a failed encoding.
    const auto jpeg = image.empty() ? std::nullopt : encoder.encodeJpeg(image);
    if (!jpeg) {
        speech.speakWithSynthesizer(kCouldNotConvertImage);
        return std::nullopt;
    }
    return base64Encode(*jpeg);
}

void deliverAnswer(const Reply& reply, Clipboard& clipboard, std::string answer,
                   const AnswerCompletion& completion) {
    // The lambda takes a copy because the answer itself is moved into the completion next.
    reply.post([&clipboard, answer] { clipboard.setText(answer); });
    completion(reply, std::move(answer));
}

void reportUndecodable(const Reply& reply, const std::string& description,
                       const AnswerCompletion& completion) {
    // The clipboard is left alone here, and the completion receives the error text as if it were
    // the answer.
    reply.speakWithSynthesizer(kErrorDecodingJson + description);
    completion(reply, kCouldNotParseJson);
}

}  // namespace orlo
