#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/engine.hpp"
#include "platform/main_thread.hpp"

namespace orlo {

inline constexpr const char* kChooseModelFirst = "Please choose a model for Ollama to use first.";
inline constexpr const char* kChooseAModel = "Choose a Model";
inline constexpr const char* kNoOllamaPictureModel =
    "No Ollama model that reads pictures is installed.";
// Servers that describe a model's capabilities name this one for the models that read images.
inline constexpr const char* kVisionCapability = "vision";
// Older servers list this family for the models that can read images.
inline constexpr const char* kImageFamily = "clip";

// One entry of the server's model list.
struct OllamaModel {
    std::string name;
    std::optional<std::vector<std::string>> families;  // missing or null: nothing
};

// Strict decoding of "/api/tags"; throws nlohmann::json::exception.
std::vector<OllamaModel> decodeOllamaModels(const std::string& body);
// The names of the models whose families include "clip", in the server's order.
std::vector<std::string> imageModelNames(const std::vector<OllamaModel>& models);
// Whether the model reads pictures, from the server's answer to "/api/show" about it: its
// "capabilities" name "vision"; without capabilities (older servers, or no usable answer), the
// families of the answer or else of the model list include "clip".
bool readsPictures(const OllamaModel& listed, const HttpResult& shown);

// The engine of a local Ollama server. The model to use is chosen once per run from the
// server's image-capable models, and kept in memory only.
class OllamaEngine final : public EngineAsking {
  public:
    explicit OllamaEngine(EngineServices services) : s_(services) {}

    void ask(const Image& image, const std::string& systemPrompt, const std::string& prompt,
             AnswerCompletion completion, SentenceHandler sentences) override;

    // Fetches the model list, asks the server about each model, and chooses one of those that
    // read pictures (silently when only one does); says so when none does. Main thread only;
    // returns at once.
    void requestModelList();
    // The chosen model, if any. Read and written on the main thread only.
    const std::optional<std::string>& model() const { return model_; }

    static std::string requestBody(const std::string& model, const std::string& prompt,
                                   const std::string& jpegBase64, bool stream = false);
    // The generation handler and the model-list handler, on the network thread.
    void handleAnswer(const Reply& reply, const std::string& body,
                      const AnswerCompletion& completion);
    void handleModelList(const Reply& reply, const std::string& body);

  private:
    // Asks the server about model `next` of the list, then about the ones after it; the names
    // of those that read pictures gather in `found`. Main thread.
    void showModels(std::shared_ptr<const std::vector<OllamaModel>> models, std::size_t next,
                    std::vector<std::string> found);
    void settleModel(const std::vector<std::string>& names);  // main thread
    void chooseModel(const std::vector<std::string>& names);  // main thread

    EngineServices s_;
    std::optional<std::string> model_;
};

}  // namespace orlo
