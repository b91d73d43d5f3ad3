/*
 * Checks the way from Orca's settings to a speech-dispatcher voice in two layers. The tests of
 * voiceFromOrcaSettings pass JSON text and look at the mapped values, or at the problem text when
 * no voice results. The last test goes through OrcaVoiceSettings, which reads a file and reports
 * to a logger; its steps build on one another, from no file to a good one to a broken one, and the
 * message count carries over.
 */
#include "linux/speech/orca_voice_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/recording_logger.hpp"

namespace orlo::linux_backend {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Orca's own settings file as Orca 43 writes it, shortened: the general voices, and a profile.
constexpr const char* kOrcaSettings = R"json({
  "general": {
    "speechServerFactory": "speechdispatcherfactory",
    "speechServerInfo": ["Espeak Ng", "espeak-ng"],
    "voices": {
      "default": {"established": false, "rate": 50, "average-pitch": 5.0, "gain": 10.0,
                  "family": {"name": "English (America)", "lang": "en", "dialect": "us",
                             "variant": null}},
      "uppercase": {"average-pitch": 7.0}
    },
    "activeProfile": ["Default", "default"],
    "startingProfile": ["Default", "default"]
  },
  "profiles": {"default": {"profile": ["Default", "default"]}},
  "keybindings": {},
  "pronunciations": {}
})json";

TEST(OrcaVoiceSettings, OrcasVoiceIsMappedAsOrcaMapsItForSpeechDispatcher) {
    std::string problem;
    const auto voice = voiceFromOrcaSettings(kOrcaSettings, &problem);
    ASSERT_TRUE(voice) << problem;
    // Orca's defaults are rate 2 and pitch 10 at speech-dispatcher, as its log shows.
    EXPECT_EQ(voice->rate, 2);
    EXPECT_EQ(voice->pitch, 10);
    EXPECT_EQ(voice->volume, 100);
    EXPECT_EQ(voice->outputModule, "espeak-ng");
    // Language and dialect are joined with a hyphen: "en" and "us" give "en-us".
    EXPECT_EQ(voice->language, "en-us");
    EXPECT_EQ(voice->synthesisVoice, "English (America)");
}

TEST(OrcaVoiceSettings, ValuesAreClampedTheActiveProfileWinsAndTheDefaultServerIsLeftAlone) {
    // The expected numbers fit three straight lines with clamped input. Rate is 2 * rate - 98
    // within 0 to 99: 75 gives 52, 100 gives 100, -5 gives -98. Pitch is 20 * pitch - 90 with at
    // most 9: 0 gives -90, 10 gives 90. Volume is 15 * gain - 35: 3 gives 10, 0 gives -35.
    const struct {
        const char* json;
        // Empty means that the settings do not give the value, which differs from 0, a value like
        // any other.
        std::optional<int> rate, pitch, volume;
        std::string module;
    } cases[] = {
        {R"({"general": {"voices": {"default": {"rate": 100, "average-pitch": 0, "gain": 3}}}})",
         100, -90, 10, ""},
        {R"({"general": {"voices": {"default": {"rate": -5, "average-pitch": 10, "gain": 0}}}})",
         -98, 90, -35, ""},
        {R"({"general": {"speechServerInfo": ["Default Synthesizer", "default"],
                         "voices": {"default": {"rate": 75}}}})",
         52, std::nullopt, std::nullopt, ""},
        {R"({"general": {"voices": {"default": {"rate": 50}}, "startingProfile": ["Fast", "fast"]},
             "profiles": {"fast": {"voices": {"default": {"rate": 90}},
                                   "speechServerInfo": ["Espeak Ng", "espeak-ng"]}}})",
         82, std::nullopt, std::nullopt, "espeak-ng"},
        {R"({"general": {}})", std::nullopt, std::nullopt, std::nullopt, ""},
    };
    // In the row with a profile, "fast" is the second element of startingProfile, and its rate 90
    // gives 82 where the general 50 would give 2.
    for (const auto& c : cases) {
        std::string problem;
        const auto voice = voiceFromOrcaSettings(c.json, &problem);
        ASSERT_TRUE(voice) << c.json << ": " << problem;
        EXPECT_EQ(voice->rate, c.rate) << c.json;
        EXPECT_EQ(voice->pitch, c.pitch) << c.json;
        EXPECT_EQ(voice->volume, c.volume) << c.json;
        EXPECT_EQ(voice->outputModule, c.module) << c.json;
    }
}

TEST(OrcaVoiceSettings, TextThatIsNoSettingsFileGivesNoVoice) {
    // The list and the number 3 are valid JSON, but without a "general" object no voice results;
    // an empty one, as in the test above, still gives a voice with nothing set.
    for (const char* json : {"", "{", "[1, 2]", R"({"general": 3})", R"({"profiles": {}})"}) {
        std::string problem;
        EXPECT_FALSE(voiceFromOrcaSettings(json, &problem)) << json;
        EXPECT_FALSE(problem.empty()) << json;
    }
}

// A missing or corrupt file means the defaults, logged once until the file changes; a file
// that appears or changes is read again.
TEST(OrcaVoiceSettings, TheFileIsReadWhenItChangesAndProblemsAreLoggedOnce) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("orlo-orca-settings-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "user-settings.conf";
    std::filesystem::remove(file);
    fakes::RecordingLogger logger;
    OrcaVoiceSettings settings(logger, file);

    EXPECT_FALSE(settings.voice());
    EXPECT_FALSE(settings.voice());
    ASSERT_EQ(logger.messages().size(), 1u);
    EXPECT_THAT(logger.messages()[0], HasSubstr("there is no " + file.string()));

    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before voice() reads it.
    std::ofstream(file) << kOrcaSettings;
    ASSERT_TRUE(settings.voice());
    EXPECT_EQ(settings.voice()->rate, 2);

    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a new modification time
    std::ofstream(file) << "{ \"general\": ";
    // The voice read earlier must not linger once the file is broken.
    EXPECT_FALSE(settings.voice());
    EXPECT_FALSE(settings.voice());
    ASSERT_EQ(logger.messages().size(), 2u);
    EXPECT_THAT(logger.messages()[1], HasSubstr("not JSON"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orlo::linux_backend
