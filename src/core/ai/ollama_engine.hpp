#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ai/engine.hpp"
#include "platform/main_thread.hpp"

namespace orlo {

inline constexpr const char* kDefaultOllamaAddress = "http://127.0.0.1:11434";
inline constexpr const char* kChooseModelFirst = "Please choose a model for Ollama to use first.";
inline constexpr const char* kChooseAModel = "Choose a Model";
// Ollama lists this family for the models that can read images.
inline constexpr const char* kImageFamily = "clip";

// One entry of the server's model list.
struct OllamaModel {
    std::string name;
    std::optional<std::vector<std::string>> families;  // missing or null: nothing
};

// Strict decoding of "/api/tags"; throws nlohmann::json::exception.
std::vector<OllamaModel> decodeOllamaModels(const std::string& body);
// The names of the models that can read images, in the server's order.
std::vector<std::string> imageModelNames(const std::vector<OllamaModel>& models);

// The engine of a local Ollama server. The model to use is chosen once per run from the
// server's image-capable models, and kept in memory only.
class OllamaEngine final : public EngineAsking {
  public:
    OllamaEngine(EngineServices services, std::string address = kDefaultOllamaAddress)
        : s_(services), address_(std::move(address)) {}

    void ask(const Image& image, const std::string& systemPrompt, const std::string& prompt,
             AnswerCompletion completion) override;

    // Fetches the model list and chooses a model from it (silently when only one can read
    // images). Main thread only; returns at once.
    void requestModelList();
    // The chosen model, if any. Read and written on the main thread only.
    const std::optional<std::string>& model() const { return model_; }

    static std::string requestBody(const std::string& model, const std::string& prompt,
                                   const std::string& jpegBase64);
    // The generation handler and the model-list handler, on the network thread.
    void handleAnswer(const Reply& reply, const std::string& body,
                      const AnswerCompletion& completion);
    void handleModelList(const Reply& reply, const std::string& body);

  private:
    void chooseModel(const std::vector<std::string>& names);  // main thread

    EngineServices s_;
    std::string address_;
    std::optional<std::string> model_;
};

}  // namespace orlo
