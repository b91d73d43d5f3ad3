#pragma once

#include <memory>
#include <string>

#include "core/ai/engine.hpp"
#include "core/ai/gpt_engine.hpp"
#include "core/ai/http_exchange.hpp"
#include "core/ai/image_describer.hpp"
#include "core/ai/llama_cpp_engine.hpp"
#include "core/ai/ollama_engine.hpp"
#include "core/ai/target_image_source.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/shortcuts/navigation_keys.hpp"

namespace orlo {

inline constexpr const char* kExploreAnswerOvertaken =
    "Explore answer dropped: a newer capture has replaced the picture it describes.";

// What the AI description works with.
struct AiDescriptionServices {
    HttpClient& http;
    MainThread& mainThread;
    Settings& settings;
    NavigationState& navigation;
    NavigationKeys& navigationKeys;
    TargetImageSource& target;
    SpeechOutput& speech;
    Clipboard& clipboard;
    ImageEncoder& encoder;
    Dialogs& dialogs;
    ApiKeyStore& apiKeys;
    Logger& logger;
};

// "Ask" and "Explore": captures the target, asks the engine the settings select, and speaks
// the answer or navigates the areas the model found. Owns the one HTTP exchange.
class AiDescription final : public ImageDescriber {
  public:
    explicit AiDescription(AiDescriptionServices services);
    // Cancels the request in flight before the engines its handlers call go.
    ~AiDescription() override;

    // The "Ask" command, an opened image file, or "Identify Object" with the item's picture.
    void askAboutImage(std::shared_ptr<const Image> image) override;
    // The "Explore" command. Main thread only; returns after sending the request.
    void explore();

    // The engine the `engine` setting selects.
    EngineAsking& selectedEngine();
    // The Ollama engine, whose model list the engine menu requests.
    OllamaEngine& ollama() { return ollama_; }
    // The one exchange all engines talk through.
    HttpExchange& exchange() { return exchange_; }

    // The Explore answer handler, on the network thread; navigation starts on the main thread,
    // unless another capture has replaced the one the answer is about.
    void handleExploreAnswer(const Reply& reply, const std::string& answer, std::uint64_t capture);

  private:
    AiDescriptionServices s_;
    HttpExchange exchange_;
    GptEngine gpt_;
    OllamaEngine ollama_;
    LlamaCppEngine llamaCpp_;
};

}  // namespace orlo
