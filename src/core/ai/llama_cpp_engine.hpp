#pragma once

#include <string>

#include "core/ai/engine.hpp"

namespace orlo {

inline constexpr const char* kDefaultLlamaCppAddress = "http://127.0.0.1:8080";
inline constexpr const char* kLlamaCppServiceName = "Llama.Cpp";

// The engine of a local llama.cpp server: whatever model the server has loaded, no key, no
// model choice.
class LlamaCppEngine final : public EngineAsking {
  public:
    LlamaCppEngine(EngineServices services, std::string address = kDefaultLlamaCppAddress)
        : s_(services), address_(std::move(address)) {}

    void ask(const Image& image, const std::string& systemPrompt, const std::string& prompt,
             AnswerCompletion completion) override;

    static std::string requestBody(const std::string& prompt, const std::string& jpegBase64);
    // The answer handler, on the network thread.
    void handleAnswer(const Reply& reply, const std::string& body,
                      const AnswerCompletion& completion);

  private:
    EngineServices s_;
    std::string address_;
};

}  // namespace orlo
