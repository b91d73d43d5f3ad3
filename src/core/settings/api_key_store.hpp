#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/feedback/speech_output.hpp"
#include "core/settings/settings.hpp"
#include "core/support/feature_tasks.hpp"
#include "core/support/logger.hpp"
#include "core/support/task_runner.hpp"
#include "platform/secret_store.hpp"

namespace orlo {

inline constexpr const char* kApiKeyStored = "API key stored successfully.";
inline constexpr const char* kApiKeyStoreFailed = "Failed to store API key with error: ";
inline constexpr const char* kApiKeyNotRetrieved = "Failed to retrieve API key.";
inline constexpr const char* kApiKeyNotKept =
    "The keyring did not keep the API key. Orlo uses it until it quits.";
inline constexpr const char* kKeyringSilent =
    "The keyring has not answered; going on without a stored API key.";
// How long a request waits for the keyring before it goes on without the stored key.
inline constexpr std::chrono::seconds kKeyringPatience{5};

// The OpenAI key's way to and from the user's keyring. The keyring is asked on a runner of
// its own, never on the main thread: one that does not answer must not freeze Orlo. The key
// in memory is settings.apiKey, written on the main thread only; it is never logged.
class ApiKeyStore {
  public:
    ApiKeyStore(SecretStore& secrets, TaskRunner& keyring, MainThread& mainThread,
                Settings& settings, SpeechOutput& speech, Logger& logger);

    // Starts reading the stored key; settings.apiKey gets it when the keyring answers.
    void load();
    // Runs the task once the stored key has been read, or the keyring has kept silent for
    // kKeyringPatience: at once when that is so already. Main thread only.
    void whenLoaded(std::function<void()> task);
    // Makes the key this run's and stores it in the keyring; the outcome is logged when the
    // keyring answers, and a failure is said: the user would otherwise find the key gone at
    // the next start. Main thread only.
    void store(std::string key);

  private:
    void loadedKey(std::optional<std::vector<std::uint8_t>> bytes);
    void settle();

    SecretStore& secrets_;
    TaskRunner& keyring_;
    Settings& settings_;
    SpeechOutput& speech_;
    Logger& logger_;
    FeatureTasks tasks_;
    bool settled_ = false;
    bool typedMeanwhile_ = false;  // a key typed before the stored one arrived wins
    std::vector<std::function<void()>> waiting_;
    std::unique_ptr<Timer> patience_;
};

}  // namespace orlo
