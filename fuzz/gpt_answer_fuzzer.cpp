// An OpenAI chat-completions answer: decoded strictly, and what decodes becomes the spoken text.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/ai/gpt_engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        const orlo::GptResponse response = orlo::decodeGptResponse(body);
        (void)orlo::gptAnswerText(response);
    } catch (const nlohmann::json::exception&) {
        // the caller speaks "Error decoding JSON: " with the description
    }
    return 0;
}
