#include "core/ai/llama_cpp_engine.hpp"

#include <nlohmann/json.hpp>

namespace orlo {

using nlohmann::json;

std::string LlamaCppEngine::requestBody(const std::string& prompt, const std::string& jpegBase64) {
    // "[img-1]" refers to the image entry whose "id" is 1.
    const json body = {
        {"temperature", 0.1},
        {"prompt", "USER: [img-1]\n" + prompt + "\nASSISTANT:"},
        {"image_data", json::array({{{"data", jpegBase64}, {"id", 1}}})},
        {"n_predict", 4096},
    };
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

void LlamaCppEngine::ask(const Image& image, const std::string&, const std::string& prompt,
                         AnswerCompletion completion) {
    const auto image64 = jpegBase64(image, s_.encoder, s_.speech);
    if (!image64) return;
    HttpRequest request;
    request.url = address_ + "/completion";
    request.body = requestBody(prompt, *image64);
    s_.exchange.performRequest(
        std::move(request), "POST", kLlamaCppServiceName,
        [this, completion = std::move(completion)](const Reply& reply, std::string body) {
            handleAnswer(reply, body, completion);
        });
}

void LlamaCppEngine::handleAnswer(const Reply& reply, const std::string& body,
                                  const AnswerCompletion& completion) {
    s_.logger.log("Llama: " + bodyLogText(body));
    std::string content;
    try {
        const json answer = json::parse(body);
        if (!answer.is_object()) {
            throw json::type_error::create(302, "the answer must be an object", &answer);
        }
        const json& text = answer.at("content");
        if (!text.is_string()) {
            throw json::type_error::create(302, "\"content\" must be a string", &text);
        }
        content = text.get<std::string>();
    } catch (const json::exception& error) {
        reportUndecodable(reply, error.what(), completion);
        return;
    }
    deliverAnswer(reply, s_.clipboard, std::move(content), completion);
}

}  // namespace orlo
