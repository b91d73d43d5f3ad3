#pragma once

#include <vector>

#include "core/ai/ai_description.hpp"
#include "core/ai/scan_target_image_source.hpp"
#include "core/shortcuts/command_table.hpp"
#include "core/support/feature_tasks.hpp"

namespace orlo {

// What the AI feature works with.
struct AiFeatureServices {
    MainThread& mainThread;
    HttpClient& http;
    Settings& settings;
    NavigationState& navigation;
    TargetCapture& capture;
    SpeechOutput& speech;
    Clipboard& clipboard;
    ImageEncoder& encoder;
    Dialogs& dialogs;
    ApiKeyStore& apiKeys;
    Logger& logger;
    CommandTable& commands;
};

// "Ask" and "Explore": the picture of the scan target, or an opened file, described by the
// AI engine the settings select.
class AiFeature {
  public:
    explicit AiFeature(AiFeatureServices services);

    // Where "Identify Object" and opened files hand their pictures.
    ImageDescriber& describer() { return description_; }
    // The Ollama engine, whose model list the menu's engine choice fetches.
    OllamaEngine& ollama() { return description_.ollama(); }

  private:
    FeatureTasks tasks_;  // first: the answers in flight are cancelled before it goes
    ScanTargetImageSource target_;
    AiDescription description_;
    std::vector<CommandTable::Registration> handlers_;
};

}  // namespace orlo
