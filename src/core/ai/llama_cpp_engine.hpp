#pragma once

#include <memory>
#include <string>

#include "core/ai/engine.hpp"

namespace orlo {

inline constexpr const char* kLlamaCppServiceName = "Llama.Cpp";
inline constexpr const char* kLlamaCppNoVision = "The llama.cpp server has no vision model loaded.";

// How a llama.cpp server takes a picture.
enum class LlamaCppForm {
    chat,              // "/v1/chat/completions" with an "image_url" part: today's servers
    legacyCompletion,  // "/completion" with "image_data": servers from before the chat form
    noVision,          // the server says it cannot read pictures
};

// What a llama.cpp server is, as far as it tells.
struct LlamaCppServer {
    LlamaCppForm form = LlamaCppForm::legacyCompletion;
    std::string model;  // the loaded model's id, when the server names it
};

// Judges a server by its answers to "GET /props" and "GET /v1/models" (either may be an error
// status): the vision flag of "modalities" decides; else the input modalities or capabilities
// of the model list; else a server that has a chat template is asked in the chat form, and
// one that predates both in the "/completion" form.
LlamaCppServer judgeLlamaCppServer(const HttpResult& props, const HttpResult& models);
// Whether an error answer of the server says it cannot take the picture.
bool refusesPictures(const HttpResult& result);

// The engine of a llama.cpp server: whatever model the server has loaded, no key, no model
// choice. Each ask first finds out how the server takes a picture, if at all.
class LlamaCppEngine final : public EngineAsking {
  public:
    explicit LlamaCppEngine(EngineServices services) : s_(services) {}

    void ask(const Image& image, const std::string& systemPrompt, const std::string& prompt,
             AnswerCompletion completion, SentenceHandler sentences) override;

    // The "/completion" body, with the picture tagged into the prompt.
    static std::string requestBody(const std::string& prompt, const std::string& jpegBase64,
                                   bool stream = false);
    // The "/v1/chat/completions" body: one user message of the prompt and the picture.
    static std::string chatRequestBody(const std::string& model, const std::string& prompt,
                                       const std::string& jpegBase64, bool stream = false);
    // The answer handlers of the two forms, on the network thread.
    void handleAnswer(const Reply& reply, const std::string& body,
                      const AnswerCompletion& completion);
    void handleChatAnswer(const Reply& reply, const std::string& body,
                          const AnswerCompletion& completion);

  private:
    struct Question;
    void send(std::shared_ptr<Question> question, const LlamaCppServer& server);  // main thread

    EngineServices s_;
};

}  // namespace orlo
