#include "core/ai/engine.hpp"

#include "core/support/base64.hpp"

namespace orlo {

void describe(EngineAsking& engine, const Image& image, const Settings& settings,
              SpeechOutput& speech) {
    engine.ask(image, settings.systemPrompt, settings.prompt,
               [&speech](const Reply& reply, std::string answer) {
                   reply.post([&speech, answer = std::move(answer)] {
                       speech.speak(answer, Announcement::interruptible);
                   });
               });
}

std::optional<std::string> jpegBase64(const Image& image, ImageEncoder& encoder,
                                      SpeechOutput& speech) {
    const auto jpeg = image.empty() ? std::nullopt : encoder.encodeJpeg(image);
    if (!jpeg) {
        speech.speakWithSynthesizer(kCouldNotConvertImage);
        return std::nullopt;
    }
    return base64Encode(*jpeg);
}

void deliverAnswer(const Reply& reply, Clipboard& clipboard, std::string answer,
                   const AnswerCompletion& completion) {
    reply.post([&clipboard, answer] { clipboard.setText(answer); });
    completion(reply, std::move(answer));
}

void reportUndecodable(const Reply& reply, const std::string& description,
                       const AnswerCompletion& completion) {
    reply.speakWithSynthesizer(kErrorDecodingJson + description);
    completion(reply, kCouldNotParseJson);
}

}  // namespace orlo
