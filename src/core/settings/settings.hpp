#pragma once

#include <string>

#include "core/support/logger.hpp"
#include "platform/preferences.hpp"

namespace orlo {

inline constexpr const char* kApiKeyAccount = "com.tarvin.Orlo.OAIApiKey";
inline constexpr const char* kDefaultPrompt =
    "Analyze the image in a comprehensive and detailed manner.";
inline constexpr const char* kDefaultSystemPrompt =
    "A chat between a curious user and an artificial intelligence assistant. The assistant gives "
    "helpful, detailed, and polite answers to the user's questions.";
inline constexpr const char* kUnknownCamera = "Unknown";
// Where OpenAI requests go unless the preferences name another address under this key.
inline constexpr const char* kOpenAIEndpointKey = "openAIEndpoint";
inline constexpr const char* kDefaultOpenAIEndpoint = "https://api.openai.com/v1/chat/completions";

enum class Engine : int { gpt = 0, ollama = 1, llamaCpp = 2 };

// Every user choice, read directly at the moment of use. The fields hold the values before
// the first load; `load` and `save` move the persisted ones to and from the preferences.
// Only the main thread writes them.
class Settings {
  public:
    Settings(Preferences& preferences, Logger& logger);

    // Persisted in the preferences store.
    bool positionReset = true;
    bool positionalAudio = false;
    bool launchOnBoot = true;
    bool autoScan = false;
    bool detectObject = true;
    int engine = static_cast<int>(Engine::ollama);
    bool useLastPrompt = false;
    bool targetWindow = false;
    bool preRelease = false;
    std::string prompt = kDefaultPrompt;
    std::string systemPrompt = kDefaultSystemPrompt;
    std::string camera = kUnknownCamera;

    // Live for the run only.
    bool moveMouse = true;
    bool logEnabled = false;  // the copy of the log in the Documents folder
    std::string apiKey;       // mirrors the keyring (ApiKeyStore), never persisted here
    // Read from the preferences when present (for compatible services and proxies), never
    // written back.
    std::string openAIEndpoint = kDefaultOpenAIEndpoint;

    // Reads the preferences into the fields above (the API key comes from ApiKeyStore).
    void load();
    // Writes all twelve persisted values and commits them.
    void save();

  private:
    Preferences& preferences_;
    Logger& logger_;
};

}  // namespace orlo
