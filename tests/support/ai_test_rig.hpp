#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "core/ai/ai_description.hpp"
#include "core/support/base64.hpp"
#include "fakes/fake_image_encoder.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/scripted_http_client.hpp"
#include "support/ai_fakes.hpp"

namespace orlo::testing_support {

// A whole AI description built on fakes, with a 4 by 3 picture as the capture target.
struct AiTestRig : OwnLog<fakes::RecordingLogger>, AiFakes {
    fakes::FakeImageEncoder encoder;
    fakes::ScriptedHttpClient http;
    std::unique_ptr<AiDescription> ai;

    explicit AiTestRig(Engine engine = Engine::gpt);
    ~AiTestRig();

    // The Base64 text the fake encoder's "JPEG" of the 4 by 3 picture becomes.
    static std::string imageBase64() {
        const std::string jpeg = "JPEG 4x3";
        return base64Encode(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
    }
    // Answers the two questions a llama.cpp engine asks its server before it sends the picture,
    // by default as a server from before "/props" answers them (which takes the "/completion"
    // form); returns the index of the request that follows.
    std::size_t answerLlamaProbes(HttpResult props = {std::nullopt, 404, "File Not Found"},
                                  HttpResult models = {std::nullopt, 404, "File Not Found"}) {
        const std::size_t first = http.sent.size() - 1;
        http.respond(first, std::move(props));
        mainThread.drain();
        http.respond(first + 1, std::move(models));
        mainThread.drain();
        return first + 2;
    }
    nlohmann::json body(std::size_t request) const {
        return nlohmann::json::parse(http.request(request).body);
    }
    std::string header(std::size_t request, const std::string& name) const {
        for (const auto& [key, value] : http.request(request).headers) {
            if (key == name) return value;
        }
        return "";
    }
};

// A chat-completions answer with the given content and token counts.
inline std::string gptAnswer(const std::string& content, int prompt = 1000, int completion = 200) {
    return nlohmann::json{
        {"id", "chatcmpl-1"},
        {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}},
        {"usage",
         {{"prompt_tokens", prompt},
          {"completion_tokens", completion},
          {"total_tokens", prompt + completion}}}}
        .dump();
}

}  // namespace orlo::testing_support
