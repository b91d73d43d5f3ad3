/*
 * Checks how the documents, config and preferences locations are derived from HOME,
 * XDG_CONFIG_HOME and user-dirs.dirs. The fixture points HOME at an empty scratch folder and
 * clears XDG_CONFIG_HOME before each test, so the user's own setup cannot affect the results.
 */
#include "linux/xdg/xdg_directories.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orlo::linux_backend {
namespace {

namespace fs = std::filesystem;

struct XdgDirectoriesTest : ::testing::Test {
    void SetUp() override {
        home = fs::temp_directory_path() / "orlo-xdg-home";
        // Clears what an interrupted run may have left, since the folder name is fixed.
        fs::remove_all(home);
        fs::create_directories(home);
        savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // The optional keeps "not set" apart from "set but empty".
        savedConfig = config ? std::optional<std::string>(config) : std::nullopt;
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        setenv("HOME", savedHome.c_str(), 1);
        if (savedConfig) setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
        fs::remove_all(home);
    }
    fs::path home;
    std::string savedHome;
    std::optional<std::string> savedConfig;
};

TEST_F(XdgDirectoriesTest, DocumentsDefaultsToHomeDocumentsAndIsCreated) {
    EXPECT_EQ(XdgDirectories::documentsFolder(), home / "Documents");
    EXPECT_TRUE(fs::is_directory(home / "Documents"));
    EXPECT_EQ(XdgDirectories::preferencesFile(), home / ".config" / "orlo" / "preferences.json");
}

TEST_F(XdgDirectoriesTest, UserDirsEntryIsFollowedButNotTheBareHome) {
    // The stream below creates the file but not its parent folder.
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(XdgDirectories::documentsFolder(), home / "Dokumente");

    // Opening the file again truncates it, so this line replaces the Dokumente entry; an entry
    // naming just the home folder falls back to Documents.
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/\"\n";
    EXPECT_EQ(XdgDirectories::documentsFolder(), home / "Documents");
}

TEST_F(XdgDirectoriesTest, ConfigHomeFollowsTheEnvironment) {
    setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
    EXPECT_EQ(XdgDirectories::configHome(), fs::path("/elsewhere/config"));
}

}  // namespace
}  // namespace orlo::linux_backend
