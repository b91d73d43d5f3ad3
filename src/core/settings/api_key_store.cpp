/*
 * Carries the key between memory and the keyring: each request runs on the keyring runner and
 * posts its outcome back to the main thread, where the settings and flags change. Tasks given to
 * whenLoaded queue until settle runs, set off by the keyring's answer or by the patience timer,
 * whichever comes first.
 */
#include "core/settings/api_key_store.hpp"

#include "core/support/utf8.hpp"

namespace orlo {

ApiKeyStore::ApiKeyStore(SecretStore& secrets, TaskRunner& keyring, MainThread& mainThread,
                         Settings& settings, SpeechOutput& speech, Logger& logger)
    : secrets_(secrets),
      keyring_(keyring),
      settings_(settings),
      speech_(speech),
      logger_(logger),
      tasks_(mainThread) {}

void ApiKeyStore::load() {
    keyring_.run([&secrets = secrets_, poster = tasks_.poster(), this] {
        auto bytes = secrets.retrieve(kApiKeyAccount);
        // `this` is only touched on the main thread, and only while the store is alive.
        poster.post([this, bytes = std::move(bytes)]() mutable { loadedKey(std::move(bytes)); });
    });
}

// An answer that comes after the patience ran out still fills in the key; only the settle call
// then does nothing.
void ApiKeyStore::loadedKey(std::optional<std::vector<std::uint8_t>> bytes) {
    if (!bytes || !isValidUtf8(*bytes)) {
        logger_.log(kApiKeyNotRetrieved);
    } else if (!typedMeanwhile_) {
        settings_.apiKey.assign(bytes->begin(), bytes->end());
    }
    settle();
}

void ApiKeyStore::settle() {
    if (settled_) return;
    // Set before the tasks run, so one that calls whenLoaded again has its task run at once.
    settled_ = true;
    patience_.reset();
    auto waiting = std::move(waiting_);
    for (auto& task : waiting) task();
}

void ApiKeyStore::whenLoaded(std::function<void()> task) {
    if (settled_) {
        task();
        return;
    }
    waiting_.push_back(std::move(task));
    if (!patience_) {
        patience_ = tasks_.postDelayed(kKeyringPatience, [this] {
            logger_.log(kKeyringSilent);
            settle();
        });
    }
}

void ApiKeyStore::store(std::string key) {
    // Set before the keyring is asked: a load answer still on its way then leaves the typed key
    // alone.
    typedMeanwhile_ = true;
    settings_.apiKey = key;
    keyring_.run([&secrets = secrets_, poster = tasks_.poster(), this, key = std::move(key)] {
        const int status = secrets.store(kApiKeyAccount, {key.begin(), key.end()});
        poster.post([this, status] {
            if (status == 0) {
                logger_.log(kApiKeyStored);
                return;
            }
            logger_.log(kApiKeyStoreFailed + std::to_string(status));
            speech_.speak(kApiKeyNotKept, Announcement::mustHear);
        });
    });
}

}  // namespace orlo
