/*
 * Asks a chat service of the OpenAI form about a picture and adds token counts, and for one model
 * the cost, to the answer. ask() waits for the stored key, then askWithKey() builds the request
 * and sends it as a stream or as a single exchange. A stream is read by streamAnswer(), a whole
 * body by handleAnswer(); both take their closing lines from gptUsageLines() and finish in
 * deliverAnswer(). The callbacks for the key and for a whole body capture `this`, so the engine
 * must outlive them.
 */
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

// Checks the type first so that the error names the member that was looked for. A missing key
// throws from at(), also as a json::exception. The result refers into the parsed document, which
// has to stay alive while it is used.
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
    // The check is on the JSON type, so 12.0 is rejected although its value is whole.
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

// For 1000 prompt and 200 completion tokens the sum is 1000 * 0.0005 + 200 * 0.0015 = 0.5 + 0.3,
// about 0.8 cents.
float gptCost(std::int64_t promptTokens, std::int64_t completionTokens) {
    // Each step is rounded to single precision, as the original price computation does.
    const float completionCost = static_cast<float>(completionTokens) * kCompletionPrice;
    const float promptCost = static_cast<float>(promptTokens) * kPromptPrice;
    const float cost = completionCost + promptCost;
    return cost;
}

std::string formatCost(float cents) {
    char buffer[64];
    // The fixed format keeps small costs readable: one prompt token gives "0.0005", where the
    // shortest form would be "5e-04".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, cents, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // A whole number of cents comes out without a point, so 2 becomes "2.0".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

GptResponse decodeGptResponse(const std::string& body) {
    const json answer = json::parse(body);
    GptResponse response;
    // The usage is required here, and a body without it counts as undecodable. A streamed answer,
    // in contrast, may lack it.
    const json& usage = member(answer, "usage");
    response.usage.promptTokens = integerMember(usage, "prompt_tokens");
    response.usage.completionTokens = integerMember(usage, "completion_tokens");
    response.usage.totalTokens = integerMember(usage, "total_tokens");
    const json& choices = member(answer, "choices");
    if (!choices.is_array()) {
        throw json::type_error::create(302, "\"choices\" must be an array", &choices);
    }
    for (const json& choice : choices) {
        const json& message = member(choice, "message");
        // A refused request has no content; what the model said instead is the answer.
        const auto refusal = message.is_object() ? message.find("refusal") : message.end();
        // The object check has to come before the iterator is used. A message that is not an
        // object falls through to stringMember(), which throws. The "content" key must be present
        // even beside a refusal, if only as null; without it member() throws.
        if (message.is_object() && refusal != message.end() && refusal->is_string() &&
            member(message, "content").is_null()) {
            response.choices.push_back(refusal->get<std::string>());
            continue;
        }
        response.choices.push_back(stringMember(message, "content"));
    }
    return response;
}

std::string gptUsageLines(const GptResponse::Usage& usage, bool withCost) {
    // Each line begins with a line feed, so the block can be appended directly to an answer.
    std::string lines = "\nPrompt tokens: " + std::to_string(usage.promptTokens) +
                        "\nCompletion tokens: " + std::to_string(usage.completionTokens) +
                        "\nTotal tokens: " + std::to_string(usage.totalTokens);
    if (withCost) {
        lines +=
            "\nCost: " + formatCost(gptCost(usage.promptTokens, usage.completionTokens)) + " cents";
    }
    return lines;
}

std::string gptAnswerText(const GptResponse& response, bool withCost) {
    // Uses the first choice and ignores further ones. There must be at least one, which
    // handleAnswer() checks before calling.
    return response.choices.front() + gptUsageLines(response.usage, withCost);
}

std::string GptEngine::requestBody(const std::string& systemPrompt, const std::string& prompt,
                                   const std::string& jpegBase64, const std::string& model,
                                   bool stream) {
    json body = {
        {"model", model},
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
    if (stream) {
        // By default a stream carries no token counts. Without include_usage the closing lines
        // would be missing from the streamed answer.
        body["stream"] = true;
        body["stream_options"] = {{"include_usage", true}};
    }
    // Invalid UTF-8 in a prompt is replaced rather than thrown on.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The image is copied because the caller's may be gone by the time the key is loaded. The shared
// pointer keeps copies of the callback from copying the pixels again.
void GptEngine::ask(const Image& image, const std::string& systemPrompt, const std::string& prompt,
                    AnswerCompletion completion, SentenceHandler sentences) {
    // The stored key may still be on its way from the keyring.
    s_.apiKeys.whenLoaded([this, image = std::make_shared<const Image>(image), systemPrompt, prompt,
                           completion = std::move(completion),
                           sentences = std::move(sentences)]() mutable {
        // Moving the captures out is why the lambda is mutable, and it leaves the callback good
        // for a single run.
        askWithKey(*image, systemPrompt, prompt, std::move(completion), std::move(sentences));
    });
}

void GptEngine::askWithKey(const Image& image, const std::string& systemPrompt,
                           const std::string& prompt, AnswerCompletion completion,
                           SentenceHandler sentences) {
    if (s_.settings.apiKey.empty()) {
        presentApiKeyInputDialog(s_.dialogs, s_.settings, s_.apiKeys);
        // The key is tested again because the dialog may end without one. The question is then
        // dropped and the completion is not called.
        if (s_.settings.apiKey.empty()) return;
    }
    const auto image64 = jpegBase64(image, s_.encoder, s_.speech);
    // jpegBase64() has already told the user about the failure.
    if (!image64) return;

    HttpRequest request;
    request.url = s_.settings.openAIEndpoint;
    request.headers.emplace_back("Authorization", "Bearer " + s_.settings.apiKey);
    const std::string model = s_.settings.openAIModel;
    // The price constants are applied to this one model; for others the cost line is left out. The
    // result is captured by value, so changing the model while a request is running does not
    // affect its answer.
    const bool withCost = model == kGptModel;
    // The same test of `sentences` chooses the body here and the reader below, so a streamed reply
    // is never handed to the whole-body decoder.
    request.body = requestBody(systemPrompt, prompt, *image64, model, sentences != nullptr);
    if (sentences) {
        StreamedAnswer how;
        how.reader = readChatEvent;
        how.logName = "GPT-4V: ";
        how.closing = [withCost](const AnswerStream& stream) {
            // A compatible service may leave the counts out of a stream.
            if (!stream.usage()) return std::string();
            const TokenUsage& usage = *stream.usage();
            return gptUsageLines({usage.promptTokens, usage.completionTokens, usage.totalTokens},
                                 withCost);
        };
        // Model answer, counts and cost then reach the completion as one text, just as they do
        // without streaming.
        streamAnswer(s_, std::move(request), kGptServiceName, std::move(how), std::move(sentences),
                     std::move(completion));
        return;
    }
    s_.exchange.performRequest(
        std::move(request), "POST", kGptServiceName,
        [this, withCost, completion = std::move(completion)](const Reply& reply, std::string body) {
            handleAnswer(reply, body, completion, withCost);
        });
}

void GptEngine::handleAnswer(const Reply& reply, const std::string& body,
                             const AnswerCompletion& completion, bool withCost) {
    // Logged before decoding, so that a body which cannot be decoded is logged as well.
    s_.logger.log("GPT-4V: " + bodyLogText(body));
    GptResponse response;
    try {
        response = decodeGptResponse(body);
    } catch (const json::exception& error) {
        // The completion still runs after a decoding error, with a fixed error text in place of an
        // answer.
        reportUndecodable(reply, error.what(), completion);
        return;
    }
    // An empty "choices" array decodes without error but holds nothing to deliver: the clipboard
    // stays as it is and the completion is not called.
    if (response.choices.empty()) return;
    deliverAnswer(reply, s_.clipboard, gptAnswerText(response, withCost), completion);
}

}  // namespace orlo
