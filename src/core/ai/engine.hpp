#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ai/answer_stream.hpp"
#include "core/ai/http_exchange.hpp"
#include "core/feedback/speech_output.hpp"
#include "core/settings/api_key_store.hpp"
#include "core/settings/settings.hpp"
#include "core/support/image.hpp"
#include "core/support/logger.hpp"
#include "platform/clipboard.hpp"
#include "platform/dialogs.hpp"
#include "platform/image_encoder.hpp"

namespace orlo {

inline constexpr const char* kErrorDecodingJson = "Error decoding JSON: ";
inline constexpr const char* kCouldNotParseJson = "Error: Could not parse JSON.";
inline constexpr const char* kCouldNotConvertImage = "Could not convert image to JPEG.";

// Takes the answer text of an engine, on the network thread; effects go through the reply.
using AnswerCompletion = std::function<void(const Reply& reply, std::string answer)>;
// Takes one finished sentence of an answer that streams in, on the network thread.
using SentenceHandler = std::function<void(const Reply& reply, std::string sentence)>;

// What every engine works with.
struct EngineServices {
    HttpExchange& exchange;
    Settings& settings;
    SpeechOutput& speech;
    Clipboard& clipboard;
    ImageEncoder& encoder;
    Dialogs& dialogs;
    ApiKeyStore& apiKeys;
    Logger& logger;
};

// One AI service Orlo can ask about an image.
class EngineAsking {
  public:
    virtual ~EngineAsking() = default;
    EngineAsking() = default;
    EngineAsking(const EngineAsking&) = delete;
    EngineAsking& operator=(const EngineAsking&) = delete;

    // Sends the image and the two texts to the service; a usable answer replaces the
    // clipboard's text and reaches the completion. With `sentences`, the service is asked to
    // stream its answer, and each sentence reaches `sentences` as soon as it is complete (the
    // closing lines, such as token counts, at the end); the completion still gets the whole
    // answer. Main thread only; returns at once.
    virtual void ask(const Image& image, const std::string& systemPrompt, const std::string& prompt,
                     AnswerCompletion completion, SentenceHandler sentences) = 0;
};

// Asks the engine with the stored prompts and speaks the answer: as a whole once it is there,
// or sentence by sentence while it arrives when "Speak While Answering" is on.
void describe(EngineAsking& engine, const Image& image, const Settings& settings,
              SpeechOutput& speech);

// The address of a path on a server given by scheme, host and port (a trailing "/" is fine).
std::string serviceUrl(std::string_view address, std::string_view path);

// How one engine reads and closes a streamed answer.
struct StreamedAnswer {
    StreamFormat format = StreamFormat::serverSentEvents;
    EventReader reader;
    std::string logName;  // the engine's prefix for the answer in the log
    // Lines added to the whole answer at a proper end, spoken as one more sentence.
    std::function<std::string(const AnswerStream& stream)> closing;
    // Speaks why the server refused the request when the engine can tell better than the
    // status code, answering true; false leaves the usual status message.
    std::function<bool(const Reply& reply, const HttpResult& result)> refused;
};

// Sends the request as a stream: sentences are handed on as they complete; at a proper end the
// whole answer goes to the clipboard and the completion. A stream that fails half-way is said
// so once, and the part that arrived is put on the clipboard.
void streamAnswer(EngineServices& services, HttpRequest request,
                  std::optional<std::string> serviceName, StreamedAnswer how,
                  SentenceHandler sentences, AnswerCompletion completion);

// The image as JPEG in standard Base64, or nothing after telling the user it failed.
std::optional<std::string> jpegBase64(const Image& image, ImageEncoder& encoder,
                                      SpeechOutput& speech);

// Puts the answer on the clipboard, then hands it to the completion: the last two steps of
// every engine's answer handler.
void deliverAnswer(const Reply& reply, Clipboard& clipboard, std::string answer,
                   const AnswerCompletion& completion);

// Speaks "Error decoding JSON: " with the decoder's description and hands the completion
// "Error: Could not parse JSON.".
void reportUndecodable(const Reply& reply, const std::string& description,
                       const AnswerCompletion& completion);

}  // namespace orlo
