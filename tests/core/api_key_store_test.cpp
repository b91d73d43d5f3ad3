/*
 * Checks how the API key travels between the keyring and the settings without the main thread ever
 * waiting for it. Loading and storing queue a task on the keyring's runner; its outcome is posted
 * to the main thread, and there the settings, the log and the waiting requests are dealt with.
 * Most tests play both sides by hand, running the keyring's tasks first and the main thread's
 * afterwards, so they can stop at any point in between. The last one uses a real thread that
 * blocks.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/settings/api_key_store.hpp"
#include "core/support/serial_queue.hpp"
#include "fakes/manual_task_runner.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/memory_secret_store.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_speech.hpp"

namespace orlo {
namespace {

struct ApiKeyStoreTest : ::testing::Test {
    fakes::QueueMainThread mainThread;
    fakes::RecordingLogger logger;
    fakes::RecordingSpeech speech;
    fakes::MemoryPreferences preferences;
    fakes::MemorySecretStore secrets;
    fakes::ManualTaskRunner keyring;
    // Settings and the key store keep using the fakes declared above them, so the order of these
    // members matters: they are built after the fakes and destroyed before them.
    Settings settings{preferences, logger};
    ApiKeyStore apiKeys{secrets, keyring, mainThread, settings, speech, logger};

    // The keyring has to run first, because its tasks are what post to the main thread. In the
    // other order the drain would find nothing and the answer would stay queued.
    void keyringAnswers() {
        keyring.runAll();
        mainThread.drain();
    }
};

TEST_F(ApiKeyStoreTest, StoredKeyArrivesOnTheMainThreadOnlyWhenItIsUtf8) {
    struct Case {
        std::vector<std::uint8_t> stored;
        const char* key;
        bool failureLogged;
    };
    // The byte 0xC0 cannot occur in valid UTF-8, so the second key is refused: the setting stays
    // empty and a failure is logged. The log and settings are new for each case, which keeps the
    // first case from colouring the second.
    for (const Case& c :
         {Case{{'s', 'k', '-', '1'}, "sk-1", false}, Case{{0xC0, 0xAF}, "", true}}) {
        fakes::RecordingLogger log;
        Settings fresh{preferences, log};
        ApiKeyStore store{secrets, keyring, mainThread, fresh, speech, log};
        secrets.secrets[kApiKeyAccount] = c.stored;
        store.load();
        EXPECT_EQ(fresh.apiKey, "") << "nothing before the keyring has answered";
        keyringAnswers();
        EXPECT_EQ(fresh.apiKey, c.key);
        EXPECT_EQ(log.contains("Failed to retrieve API key."), c.failureLogged);
    }
}

TEST_F(ApiKeyStoreTest, RequestsWaitForTheStoredKeyAndRunOnceItIsThere) {
    secrets.secrets[kApiKeyAccount] = {'s', 'k', '-', '2'};
    apiKeys.load();
    std::vector<std::string> keysSeen;
    // The callback reads the setting itself, which proves the order: the key is put in place
    // before the waiting requests run. Otherwise the first request would go out without a key.
    apiKeys.whenLoaded([&] { keysSeen.push_back(settings.apiKey); });
    EXPECT_TRUE(keysSeen.empty());
    keyringAnswers();
    EXPECT_EQ(keysSeen, std::vector<std::string>{"sk-2"});
    // Once loading is over the callback runs inside the call, without a drain.
    apiKeys.whenLoaded([&] { keysSeen.push_back("at once"); });
    EXPECT_EQ(keysSeen.size(), 2u);
}

// A keyring that never answers: Orlo goes on (the request then asks for a key) instead of
// waiting for ever, and the main thread was never blocked by it.
TEST_F(ApiKeyStoreTest, SilentKeyringIsGivenUpOnAfterItsPatience) {
    apiKeys.load();  // the keyring's task is never run
    bool ran = false;
    apiKeys.whenLoaded([&] { ran = true; });
    // One millisecond short of the limit nothing may happen; the next one brings the request and
    // the log entry. This pins the limit exactly.
    mainThread.advance(kKeyringPatience - std::chrono::milliseconds(1));
    EXPECT_FALSE(ran);
    mainThread.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(logger.contains(kKeyringSilent));
}

TEST_F(ApiKeyStoreTest, KeyTypedBeforeTheStoredOneArrivesWins) {
    secrets.secrets[kApiKeyAccount] = {'o', 'l', 'd'};
    apiKeys.load();
    apiKeys.store("sk-new");
    // Both tasks run now, the load as well as the store. The load's late answer must not put the
    // old key back over the one just typed.
    keyringAnswers();
    EXPECT_EQ(settings.apiKey, "sk-new");
    EXPECT_EQ(secrets.secrets[kApiKeyAccount],
              (std::vector<std::uint8_t>{'s', 'k', '-', 'n', 'e', 'w'}));
    EXPECT_TRUE(logger.contains(kApiKeyStored));
}

// A keyring that is gone (stopped, locked, refusing): the key still serves this run, and the
// user hears that it will not be there after a restart.
TEST_F(ApiKeyStoreTest, KeyTheKeyringDidNotKeepIsUsedAndTheFailureIsSaid) {
    secrets.failing = true;
    apiKeys.store("sk-kept-in-memory");
    keyringAnswers();
    EXPECT_EQ(settings.apiKey, "sk-kept-in-memory");
    EXPECT_TRUE(logger.contains(std::string(kApiKeyStoreFailed) + "-1"));
    EXPECT_EQ(speech.mustHear(), std::vector<std::string>{kApiKeyNotKept});
    // Just the start of the key is searched for, so a shortened key in the log would be caught
    // too.
    for (const auto& message : logger.messages())
        EXPECT_EQ(message.find("sk-kept"), std::string::npos) << message;

    secrets.failing = false;  // the keyring is back
    // The same key is stored again. It must still be written, although the setting does not
    // change, because the keyring never got it. The success is logged and not spoken.
    apiKeys.store("sk-kept-in-memory");
    keyringAnswers();
    EXPECT_TRUE(logger.contains(kApiKeyStored));
    EXPECT_EQ(speech.mustHear().size(), 1u);
}

TEST_F(ApiKeyStoreTest, KeyringAnswerAfterTheStoreIsGoneIsDropped) {
    auto store =
        std::make_unique<ApiKeyStore>(secrets, keyring, mainThread, settings, speech, logger);
    store->store("sk-late");
    // The keyring's part is done and its answer is waiting on the main thread when the store is
    // destroyed. The callback must notice this by itself, as nothing takes it out of the queue.
    keyring.runAll();
    store.reset();
    EXPECT_EQ(mainThread.drain(), 1);  // ran, and touched nothing that is gone
    EXPECT_FALSE(logger.contains(kApiKeyStored));
}

// The real shape of the fault: the keyring blocks its thread; the main thread goes on.
TEST(ApiKeyStoreThreads, HungKeyringDoesNotHoldUpTheMainThread) {
    // Its retrieve() blocks until the test opens it. The wait checks the flag, so it also returns
    // if the opening came before the waiting began.
    struct BlockingSecrets final : SecretStore {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
        int store(std::string_view, const std::vector<std::uint8_t>&) override { return 0; }
        std::optional<std::vector<std::uint8_t>> retrieve(std::string_view) override {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return open; });
            return std::vector<std::uint8_t>{'k'};
        }
    } secrets;
    fakes::QueueMainThread mainThread;
    fakes::RecordingLogger logger;
    fakes::RecordingSpeech speech;
    fakes::MemoryPreferences preferences;
    Settings settings{preferences, logger};
    {
        // The queue is declared before the store and so outlives it; both end before the secrets
        // that the queue's thread uses.
        SerialQueue keyring;
        ApiKeyStore apiKeys{secrets, keyring, mainThread, settings, speech, logger};
        // If this call waited for the keyring the test would hang here, since the flag is set
        // further down on the same thread.
        apiKeys.load();  // returns although the keyring is stuck
        EXPECT_EQ(settings.apiKey, "");
        {
            std::lock_guard lock(secrets.mutex);
            secrets.open = true;
        }
        secrets.released.notify_all();
        // The drain must wait for this, or it could run before the keyring's thread has posted the
        // key.
        keyring.waitUntilIdle();
        mainThread.drain();
        EXPECT_EQ(settings.apiKey, "k");
    }
}

}  // namespace
}  // namespace orlo
