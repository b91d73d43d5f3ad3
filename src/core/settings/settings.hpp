#pragma once

#include <string>

#include "core/support/logger.hpp"
#include "orlo/version.hpp"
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
inline constexpr const char* kOpenAIModelKey = "openAIModel";
inline constexpr const char* kDefaultOpenAIModel = "gpt-4o";
inline constexpr const char* kOllamaAddressKey = "ollamaAddress";
inline constexpr const char* kDefaultOllamaAddress = "http://127.0.0.1:11434";
inline constexpr const char* kLlamaCppAddressKey = "llamaCppAddress";
inline constexpr const char* kDefaultLlamaCppAddress = "http://127.0.0.1:8080";
inline constexpr const char* kSpeakWhileAnsweringKey = "speakWhileAnswering";
// The release feed the updater reads; the build names the default (ORLO_UPDATE_FEED).
inline constexpr const char* kUpdateFeedKey = "updateFeed";
inline constexpr const char* kDefaultUpdateFeed = kReleaseFeed;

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
    // Later additions, read when present and written once they leave their default, so a
    // store that never used them holds the original twelve keys only.
    std::string openAIEndpoint = kDefaultOpenAIEndpoint;  // compatible services and proxies
    std::string openAIModel = kDefaultOpenAIModel;
    std::string ollamaAddress = kDefaultOllamaAddress;  // scheme, host and port, no path
    std::string llamaCppAddress = kDefaultLlamaCppAddress;
    bool speakWhileAnswering = false;  // speak each sentence as the answer streams in
    std::string updateFeed = kDefaultUpdateFeed;

    // Reads the preferences into the fields above (the API key comes from ApiKeyStore).
    void load();
    // Writes all twelve persisted values, and the later additions in use, and commits them.
    void save();

  private:
    Preferences& preferences_;
    Logger& logger_;
};

}  // namespace orlo
