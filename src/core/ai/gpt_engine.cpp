#include "core/ai/gpt_engine.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "core/settings/api_key_dialog.hpp"

namespace orlo {
namespace {

using nlohmann::json;

// Prices in cents per token.
constexpr float kCompletionPrice = 0.0015f;
constexpr float kPromptPrice = 0.0005f;

const json& member(const json& object, const char* key) {
    if (!object.is_object()) {
        throw json::type_error::create(
            302,
            std::string("expected an object holding \"") + key + "\", found " + object.type_name(),
            &object);
    }
    return object.at(key);
}

std::int64_t integerMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_number_integer()) {
        throw json::type_error::create(
            302, std::string("\"") + key + "\" must be an integer, found " + value.type_name(),
            &value);
    }
    return value.get<std::int64_t>();
}

std::string stringMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string()) {
        throw json::type_error::create(
            302, std::string("\"") + key + "\" must be a string, found " + value.type_name(),
            &value);
    }
    return value.get<std::string>();
}

}  // namespace

float gptCost(std::int64_t promptTokens, std::int64_t completionTokens) {
    // Each step is rounded to single precision, as the original price computation does.
    const float completionCost = static_cast<float>(completionTokens) * kCompletionPrice;
    const float promptCost = static_cast<float>(promptTokens) * kPromptPrice;
    const float cost = completionCost + promptCost;
    return cost;
}

std::string formatCost(float cents) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, cents, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

GptResponse decodeGptResponse(const std::string& body) {
    const json answer = json::parse(body);
    GptResponse response;
    const json& usage = member(answer, "usage");
    response.usage.promptTokens = integerMember(usage, "prompt_tokens");
    response.usage.completionTokens = integerMember(usage, "completion_tokens");
    response.usage.totalTokens = integerMember(usage, "total_tokens");
    const json& choices = member(answer, "choices");
    if (!choices.is_array()) {
        throw json::type_error::create(302, "\"choices\" must be an array", &choices);
    }
    for (const json& choice : choices) {
        response.choices.push_back(stringMember(member(choice, "message"), "content"));
    }
    return response;
}

std::string gptAnswerText(const GptResponse& response) {
    const auto& usage = response.usage;
    return response.choices.front() + "\nPrompt tokens: " + std::to_string(usage.promptTokens) +
           "\nCompletion tokens: " + std::to_string(usage.completionTokens) +
           "\nTotal tokens: " + std::to_string(usage.totalTokens) +
           "\nCost: " + formatCost(gptCost(usage.promptTokens, usage.completionTokens)) + " cents";
}

std::string GptEngine::requestBody(const std::string& systemPrompt, const std::string& prompt,
                                   const std::string& jpegBase64) {
    json body = {
        {"model", kGptModel},
        {"messages",
         json::array({
             {{"role", "system"}, {"content", systemPrompt}},
             {{"role", "user"},
              {"content", json::array({
                              {{"type", "text"}, {"text", prompt}},
                              {{"type", "image_url"},
                               {"image_url", {{"url", "data:image/jpeg;base64," + jpegBase64}}}},
                          })}},
         })},
        {"max_tokens", kGptMaxTokens},
    };
    // Invalid UTF-8 in a prompt is replaced rather than thrown on.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

void GptEngine::ask(const Image& image, const std::string& systemPrompt, const std::string& prompt,
                    AnswerCompletion completion) {
    // The stored key may still be on its way from the keyring.
    s_.apiKeys.whenLoaded([this, image = std::make_shared<const Image>(image), systemPrompt, prompt,
                           completion = std::move(completion)]() mutable {
        askWithKey(*image, systemPrompt, prompt, std::move(completion));
    });
}

void GptEngine::askWithKey(const Image& image, const std::string& systemPrompt,
                           const std::string& prompt, AnswerCompletion completion) {
    if (s_.settings.apiKey.empty()) {
        presentApiKeyInputDialog(s_.dialogs, s_.settings, s_.apiKeys);
        if (s_.settings.apiKey.empty()) return;
    }
    const auto image64 = jpegBase64(image, s_.encoder, s_.speech);
    if (!image64) return;

    HttpRequest request;
    request.url = s_.settings.openAIEndpoint;
    request.headers.emplace_back("Authorization", "Bearer " + s_.settings.apiKey);
    request.body = requestBody(systemPrompt, prompt, *image64);
    s_.exchange.performRequest(
        std::move(request), "POST", kGptServiceName,
        [this, completion = std::move(completion)](const Reply& reply, std::string body) {
            handleAnswer(reply, body, completion);
        });
}

void GptEngine::handleAnswer(const Reply& reply, const std::string& body,
                             const AnswerCompletion& completion) {
    s_.logger.log("GPT-4V: " + bodyLogText(body));
    GptResponse response;
    try {
        response = decodeGptResponse(body);
    } catch (const json::exception& error) {
        reportUndecodable(reply, error.what(), completion);
        return;
    }
    if (response.choices.empty()) return;
    deliverAnswer(reply, s_.clipboard, gptAnswerText(response), completion);
}

}  // namespace orlo
