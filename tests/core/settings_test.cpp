/*
 * Follows the settings between their fields in memory and the preferences store. Save writes the
 * persisted fields and commits, load replaces them with what is stored, and a second Settings
 * object on the same store plays the part of a restart. A few fields live for the run only and
 * pass through neither. Values stored with the wrong type or out of range are logged and then
 * treated much like missing ones.
 */
#include "core/settings/settings.hpp"

#include <gtest/gtest.h>

#include "fakes/memory_preferences.hpp"
#include "fakes/recording_logger.hpp"

namespace orlo {
namespace {

struct SettingsTest : ::testing::Test {
    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
    Settings settings{preferences, logger};
};

// These values hold only until load runs: an empty store then turns several of them off and
// changes the engine from 1 to 0. Code that reads or saves settings before loading works with this
// set instead.
TEST_F(SettingsTest, ValuesBeforeTheFirstLoad) {
    EXPECT_TRUE(settings.positionReset);
    EXPECT_TRUE(settings.launchOnBoot);
    EXPECT_TRUE(settings.detectObject);
    EXPECT_FALSE(settings.positionalAudio);
    EXPECT_EQ(settings.engine, 1);
    EXPECT_TRUE(settings.moveMouse);
    EXPECT_FALSE(settings.logEnabled);
    EXPECT_EQ(settings.camera, "Unknown");
    EXPECT_EQ(settings.prompt, "Analyze the image in a comprehensive and detailed manner.");
}

// A missing key means different things by type: a boolean becomes false and the engine 0, while a
// text keeps the value it has in memory.
TEST_F(SettingsTest, LoadOnAFreshStoreTurnsBooleansOffAndKeepsTexts) {
    settings.load();
    for (bool value : {settings.positionReset, settings.positionalAudio, settings.launchOnBoot,
                       settings.autoScan, settings.detectObject, settings.useLastPrompt,
                       settings.targetWindow, settings.preRelease}) {
        EXPECT_FALSE(value);
    }
    EXPECT_EQ(settings.engine, 0);
    EXPECT_EQ(settings.camera, "Unknown");
    EXPECT_EQ(settings.systemPrompt, kDefaultSystemPrompt);
    // Move Mouse has no stored key, so load leaves its initial true in place.
    EXPECT_TRUE(settings.moveMouse);
}

// The three fields changed here have no key among the twelve. The exact count and the list of
// names together prove that neither they nor the API key reach the preferences.
TEST_F(SettingsTest, SaveWritesAllTwelveKeysAndNothingElse) {
    settings.moveMouse = false;
    settings.logEnabled = true;
    settings.apiKey = "sk-secret";
    settings.save();
    EXPECT_EQ(preferences.values.size(), 12u);
    // All keys are written under a single commit.
    EXPECT_EQ(preferences.commits, 1);
    for (const char* key :
         {"positionReset", "positionalAudio", "launchOnBoot", "autoScan", "detectObject", "engine",
          "useLastPrompt", "targetWindow", "preRelease", "prompt", "systemPrompt", "camera"}) {
        EXPECT_TRUE(preferences.hasKey(key)) << key;
    }
    EXPECT_EQ(preferences.stringValue("camera"), "Unknown");
}

TEST_F(SettingsTest, RoundTripAndRunOnlyValuesSurviveLoad) {
    settings.autoScan = true;
    settings.engine = 2;
    settings.camera = "Front";
    // The system prompt is not empty by default, so an empty one that comes back must have been
    // read from the store.
    settings.systemPrompt = "";
    settings.save();

    // Built on the same store, it knows only what save wrote, as after a restart.
    Settings restarted(preferences, logger);
    restarted.moveMouse = false;
    restarted.load();
    EXPECT_TRUE(restarted.autoScan);
    EXPECT_EQ(restarted.engine, 2);
    EXPECT_EQ(restarted.camera, "Front");
    EXPECT_EQ(restarted.systemPrompt, "");  // an empty stored text is a value, not an absence
    EXPECT_FALSE(restarted.moveMouse);      // load does not touch the run-only values
}

// Load overwrites a prompt changed in memory, so "P2" is lost at the second load and survives only
// after save. Anything that triggers a load therefore drops unsaved texts that have a stored
// value.
TEST_F(SettingsTest, LoadBringsBackTheStoredPromptUntilSaved) {
    preferences.setString("prompt", "P1");
    settings.load();
    settings.prompt = "P2";
    settings.load();
    EXPECT_EQ(settings.prompt, "P1");
    settings.prompt = "P2";
    settings.save();
    settings.load();
    EXPECT_EQ(settings.prompt, "P2");
}

TEST_F(SettingsTest, InvalidStoredValuesFallBackAndAreLogged) {
    struct Case {
        std::int64_t engine;
        int expected;
    };
    // 3 and -1 lie on either side of the valid range 0 to 2. The valid 2 comes last to show that
    // an earlier fallback does not stick.
    for (const Case& c : {Case{3, 0}, Case{-1, 0}, Case{2, 2}}) {
        preferences.setInteger("engine", c.engine);
        settings.load();
        EXPECT_EQ(settings.engine, c.expected) << c.engine;
    }
    EXPECT_TRUE(logger.contains("Stored engine 3 is not 0, 1 or 2; using 0."));

    preferences.setString("positionReset", "yes");
    preferences.setBool("camera", true);
    // A value other than the default "Unknown" shows that a stored camera of the wrong type leaves
    // the field alone and does not reset it.
    settings.camera = "Kept";
    settings.load();
    // The text "yes" is not converted; a boolean of the wrong type reads as false, as a missing
    // one does.
    EXPECT_FALSE(settings.positionReset);
    EXPECT_EQ(settings.camera, "Kept");
    EXPECT_TRUE(logger.contains("Ignoring stored value of positionReset: not a boolean."));
    EXPECT_TRUE(logger.contains("Ignoring stored value of camera: not a string."));
}

// The AI services' addresses, the OpenAI model and "Speak While Answering" came later: read
// when stored, written once they are used, so an untouched store keeps the twelve keys.
TEST_F(SettingsTest, LaterAdditionsAreReadWhenStoredAndWrittenOnceUsed) {
    settings.load();
    EXPECT_EQ(settings.ollamaAddress, "http://127.0.0.1:11434");
    EXPECT_EQ(settings.llamaCppAddress, "http://127.0.0.1:8080");
    EXPECT_EQ(settings.openAIModel, "gpt-4o");
    EXPECT_FALSE(settings.speakWhileAnswering);

    settings.ollamaAddress = "http://192.168.1.20:11434";
    settings.speakWhileAnswering = true;
    settings.save();
    // Twelve fixed keys plus the two changed here make 14. The other address and the model still
    // have their usual values and stay out of the store.
    EXPECT_EQ(preferences.values.size(), 14u);
    EXPECT_EQ(preferences.stringValue("ollamaAddress"), "http://192.168.1.20:11434");
    EXPECT_EQ(preferences.boolValue("speakWhileAnswering"), true);
    EXPECT_FALSE(preferences.hasKey("llamaCppAddress"));

    // Back to the usual value: the stored key follows.
    settings.speakWhileAnswering = false;
    settings.save();
    // Once the key exists, save has to write the usual value too. Were it skipped, the stored true
    // would remain and the next load would switch the setting on again.
    EXPECT_EQ(preferences.boolValue("speakWhileAnswering"), false);

    preferences.setString("llamaCppAddress", "http://gpu-box:8080");
    preferences.setString("openAIModel", "gpt-4.1");
    preferences.setInteger("ollamaAddress", 7);
    // A new object starts from the built-in addresses, so the number stored as ollamaAddress is
    // seen to give way to the default and not to the address set earlier in this test.
    Settings other{preferences, logger};
    other.load();
    EXPECT_EQ(other.llamaCppAddress, "http://gpu-box:8080");
    EXPECT_EQ(other.openAIModel, "gpt-4.1");
    EXPECT_EQ(other.ollamaAddress, "http://127.0.0.1:11434");
    EXPECT_TRUE(logger.contains("Ignoring stored value of ollamaAddress: not a string."));
}

}  // namespace
}  // namespace orlo
