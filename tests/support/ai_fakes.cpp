/*
 * Connects the shared fakes to the settings and key store, and finishes loading the keys before a
 * test can send a request.
 */
#include "support/ai_fakes.hpp"

namespace orlo::testing_support {

AiFakes::AiFakes(Logger& log)
    : settings{preferences, log}, apiKeys{secrets, keyring, mainThread, settings, speech, log} {
    // The keyring (empty) has answered before the first request.
    apiKeys.load();
    // Runs whatever loading the keys queued for the main thread.
    mainThread.drain();
}

AiFakes::~AiFakes() = default;

AiDescriptionServices AiFakes::services(HttpClient& http, ImageEncoder& encoder, Logger& log) {
    return {http,   mainThread, settings, navigation, navigationKeys, target,
            speech, clipboard,  encoder,  dialogs,    apiKeys,        log};
}

}  // namespace orlo::testing_support
