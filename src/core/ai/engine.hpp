#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    // clipboard's text and reaches the completion. Main thread only; returns at once.
    virtual void ask(const Image& image, const std::string& systemPrompt, const std::string& prompt,
                     AnswerCompletion completion) = 0;
};

// Asks the engine with the stored prompts and speaks the answer.
void describe(EngineAsking& engine, const Image& image, const Settings& settings,
              SpeechOutput& speech);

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
