/*
 * Takes the application object through start-up in the order it needs: start, attach the commands,
 * set them up, then announce that it is ready. Fakes stand in for the desktop, and the test reads
 * from them what the user would have noticed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/orlo.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/memory_secret_store.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_hot_keys.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/recording_system_sounds.hpp"
#include "fakes/scripted_dialogs.hpp"

namespace orlo {
namespace {

// The application object through start-up, with the desktop faked.
struct OrloStartUpTest : ::testing::Test {
    fakes::QueueMainThread mainThread;
    fakes::MemoryPreferences preferences;
    fakes::MemorySecretStore secrets;
    fakes::RecordingHotKeys hotKeys;
    fakes::RecordingSpeech speech;
    fakes::ScriptedDialogs dialogs;
    fakes::RecordingSystemSounds sounds;
    // Declared after the fakes because members are built in order and destroyed in reverse, so the
    // fakes exist before the application object and outlive it.
    Orlo orlo{{mainThread, preferences, secrets, std::nullopt}};
};

TEST_F(OrloStartUpTest, ReadyAfterTheGlobalKeysWithFocusReturnedSpeechAndSound) {
    orlo.start();
    orlo.attachCommands(
        {hotKeys, speech, std::filesystem::path(ORLO_SOURCE_DIR) / "resources/Shortcuts.json"});
    orlo.commands().setUpCommands();
    orlo.announceReady(dialogs, speech, sounds);

    // The bundled file lists twenty commands, yet just seven combinations are held once start-up
    // is over.
    EXPECT_EQ(hotKeys.held().size(), 7u);
    EXPECT_EQ(dialogs.focusReturns, 1);
    EXPECT_EQ(speech.spoken(), std::vector<std::string>{"Orlo Ready!"});
    EXPECT_EQ(sounds.played, std::vector<SystemSound>{SystemSound::blow});
}

}  // namespace
}  // namespace orlo
