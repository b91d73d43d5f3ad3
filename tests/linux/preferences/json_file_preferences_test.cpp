#include "linux/preferences/json_file_preferences.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/settings/settings.hpp"
#include "fakes/recording_logger.hpp"

namespace orlo::linux_backend {
namespace {

namespace fs = std::filesystem;

struct JsonFilePreferencesTest : ::testing::Test {
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("orlo-prefs-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        file = folder / "orlo" / "preferences.json";
    }
    void TearDown() override { fs::remove_all(folder); }
    void writeFile(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::string readFile() const {
        std::ifstream input(file);
        std::stringstream text;
        text << input.rdbuf();
        return text.str();
    }
    fs::path folder;
    fs::path file;
};

TEST_F(JsonFilePreferencesTest, TypedValuesSurviveARestart) {
    {
        JsonFilePreferences preferences(file);
        preferences.setBool("flag", true);
        preferences.setInteger("number", -42);
        preferences.setString("text", "héllo \"quoted\"");
        preferences.setData("bytes", {0, 1, 0xFF, '[', '{'});
        preferences.commit();
    }
    JsonFilePreferences reopened(file);
    EXPECT_EQ(reopened.boolValue("flag"), true);
    EXPECT_EQ(reopened.integerValue("number"), -42);
    EXPECT_EQ(reopened.stringValue("text"), "héllo \"quoted\"");
    EXPECT_EQ(reopened.dataValue("bytes"), (std::vector<std::uint8_t>{0, 1, 0xFF, '[', '{'}));
    EXPECT_FALSE(reopened.hasKey("absent"));
    EXPECT_TRUE(reopened.takeProblems().empty());
    // A value of another type reads as nothing, while the key is still there.
    EXPECT_FALSE(reopened.boolValue("number"));
    EXPECT_FALSE(reopened.stringValue("bytes"));
    EXPECT_TRUE(reopened.hasKey("number"));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(JsonFilePreferencesTest, AnUnreadableFileIsKeptAsideAndDefaultsApply) {
    const std::string damaged = "{\"positionReset\": tru";
    writeFile(damaged);
    JsonFilePreferences preferences(file);
    const auto problems = preferences.takeProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("could not be read; it was kept as"), std::string::npos);
    EXPECT_FALSE(preferences.hasKey("positionReset"));

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream kept(aside[0]);
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), damaged);

    preferences.setBool("positionReset", true);
    preferences.commit();
    EXPECT_EQ(JsonFilePreferences(file).boolValue("positionReset"), true);
}

TEST_F(JsonFilePreferencesTest, SettingsPersistThroughTheRealStore) {
    fakes::RecordingLogger logger;
    {
        JsonFilePreferences preferences(file);
        Settings settings(preferences, logger);
        settings.load();
        settings.launchOnBoot = true;
        settings.engine = 2;
        settings.save();
    }
    const auto stored = nlohmann::json::parse(readFile());
    EXPECT_EQ(stored.size(), 12u);
    EXPECT_EQ(stored["engine"], 2);
    EXPECT_EQ(stored["launchOnBoot"], true);
    EXPECT_FALSE(stored.contains("moveMouse"));
    EXPECT_FALSE(stored.contains("apiKey"));

    JsonFilePreferences preferences(file);
    Settings settings(preferences, logger);
    settings.load();
    EXPECT_TRUE(settings.launchOnBoot);
    EXPECT_EQ(settings.engine, 2);
}

TEST_F(JsonFilePreferencesTest, HandEditedEngineOutOfRangeReadsAsZero) {
    writeFile(R"({"engine": 7, "autoScan": true})");
    fakes::RecordingLogger logger;
    JsonFilePreferences preferences(file);
    Settings settings(preferences, logger);
    settings.load();
    EXPECT_EQ(settings.engine, 0);
    EXPECT_TRUE(settings.autoScan);
}

}  // namespace
}  // namespace orlo::linux_backend
