#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/engine.hpp"

namespace orlo {

// The one model whose prices Orlo knows; answers of other models carry no cost line.
inline constexpr const char* kGptModel = "gpt-4o";
inline constexpr const char* kGptServiceName = "GPT";
inline constexpr int kGptMaxTokens = 4096;

// The cost of a request in US cents, in single precision as the price list is kept.
float gptCost(std::int64_t promptTokens, std::int64_t completionTokens);
// The cost as written in the answer: the fewest digits that identify the single-precision
// value, plain decimal notation, ".0" after an integral value ("0.8", "0.0", "18.644001").
std::string formatCost(float cents);

// The decoded answer of the chat-completions service; every field is required.
struct GptResponse {
    struct Usage {
        std::int64_t promptTokens = 0;
        std::int64_t completionTokens = 0;
        std::int64_t totalTokens = 0;
    };
    Usage usage;
    std::vector<std::string> choices;  // the message content of each choice, or its refusal
};

// Strict decoding of a chat-completions answer; throws nlohmann::json::exception. A message
// whose content is null and that holds a "refusal" text stands for that text.
GptResponse decodeGptResponse(const std::string& body);
// The token lines that follow an answer: the three counts, and the cost for the model whose
// prices Orlo knows.
std::string gptUsageLines(const GptResponse::Usage& usage, bool withCost);
// The answer text: the first choice, then the token counts and, with `withCost`, the cost.
std::string gptAnswerText(const GptResponse& response, bool withCost = true);

// The OpenAI chat-completions engine: the only one that needs an API key and the only one
// that sends the system prompt.
class GptEngine final : public EngineAsking {
  public:
    explicit GptEngine(EngineServices services) : s_(services) {}

    void ask(const Image& image, const std::string& systemPrompt, const std::string& prompt,
             AnswerCompletion completion, SentenceHandler sentences) override;

    // The JSON body of a request; a streamed one asks for the token counts at the end.
    static std::string requestBody(const std::string& systemPrompt, const std::string& prompt,
                                   const std::string& jpegBase64,
                                   const std::string& model = kGptModel, bool stream = false);
    // The response handler, on the network thread.
    void handleAnswer(const Reply& reply, const std::string& body,
                      const AnswerCompletion& completion, bool withCost = true);

  private:
    void askWithKey(const Image& image, const std::string& systemPrompt, const std::string& prompt,
                    AnswerCompletion completion, SentenceHandler sentences);

    EngineServices s_;
};

}  // namespace orlo
