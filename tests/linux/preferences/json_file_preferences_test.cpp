/*
 * Runs the JSON preference store against real files: values are set, committed and then read back
 * through a second store or straight from the disk. The fixture gives each test a folder of its
 * own, and the store's file lies one level deeper, in a subfolder that does not exist at first.
 * Damaged input, read-only access, symbolic links and failing saves are checked by what is left in
 * the folder as well as by the problems reported. Failures that need special mounts or rights are
 * set up in a forked child, which hands its verdict back as an exit code.
 */
#include "linux/preferences/json_file_preferences.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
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
        // Clears what an interrupted earlier run may have left, since the name depends on the test
        // alone. The folder is not created again here, so a test that skips writeFile starts
        // without it.
        fs::remove_all(folder);
        file = folder / "orlo" / "preferences.json";
    }
    void TearDown() override { fs::remove_all(folder); }
    void writeFile(const std::string& text) {
        fs::create_directories(file.parent_path());
        // The unnamed stream is closed at the end of the statement, so the text is on file before
        // a store opens it.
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

std::string contentsOf(const fs::path& path) {
    std::ifstream input(path);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// Directory iteration has no fixed order; sorting makes the result comparable with an expected
// list.
std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(JsonFilePreferencesTest, TypedValuesSurviveARestart) {
    {
        // The block ends this store's life before the next one opens, so the values below can come
        // only from the file.
        JsonFilePreferences preferences(file);
        preferences.setBool("flag", true);
        preferences.setInteger("number", -42);
        preferences.setString("text", "héllo \"quoted\"");
        // These bytes include a zero and 0xFF, which is not valid UTF-8, so they could not go into
        // JSON as plain text.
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
    // The text breaks off inside the word true: the key can be seen, but the whole is not valid
    // JSON.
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

    // The store that met the damaged file must still be able to save, under the original name,
    // once that file has been put aside.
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
    // Two settings were changed, yet twelve keys are expected, so a save writes more than the
    // changes. A setting added to or dropped from what is saved changes this count.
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
    // The second key shows that an engine out of range costs only its own value and not the rest
    // of the file.
    writeFile(R"({"engine": 7, "autoScan": true})");
    fakes::RecordingLogger logger;
    JsonFilePreferences preferences(file);
    Settings settings(preferences, logger);
    settings.load();
    EXPECT_EQ(settings.engine, 0);
    EXPECT_TRUE(settings.autoScan);
}

// Nesting no file Orlo writes has: read as unreadable, kept aside whole, never written back.
TEST_F(JsonFilePreferencesTest, DeeplyNestedInputIsUnreadableAndKeptAside) {
    // Two shapes are built because arrays and objects can nest separately: 10000 arrays inside one
    // object, and below 10000 objects around the number 1.
    const std::string arrays = "{\"a\": " + std::string(10000, '[') + std::string(10000, ']') + "}";
    std::string objects;
    for (int i = 0; i < 10000; ++i) objects += "{\"a\": ";
    objects += "1" + std::string(10000, '}');
    for (const std::string& nested : {arrays, objects}) {
        fs::remove_all(folder);
        writeFile(nested);
        JsonFilePreferences preferences(file);
        EXPECT_FALSE(preferences.hasKey("a"));
        const auto problems = preferences.takeProblems();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("could not be read; it was kept as"), std::string::npos);
        const auto names = namesIn(file.parent_path());
        // A single name means the damaged text was moved rather than copied, and the comparison
        // after it shows that nothing was cut off.
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(contentsOf(file.parent_path() / names[0]), nested);
    }
}

TEST_F(JsonFilePreferencesTest, NestingUpToTheLimitIsRead) {
    // The arrays and the top object together reach exactly kMaxDepth levels. The key "b" stands
    // after the nesting, so reading it proves that the parser came out again at the right level.
    const int depth = JsonFilePreferences::kMaxDepth - 1;  // the top object is one level
    writeFile("{\"a\": " + std::string(depth, '[') + std::string(depth, ']') + ", \"b\": true}");
    JsonFilePreferences preferences(file);
    EXPECT_TRUE(preferences.takeProblems().empty());
    EXPECT_EQ(preferences.boolValue("b"), true);
}

// A one-shot reader such as `orlo scan` must leave the user's configuration as it is.
TEST_F(JsonFilePreferencesTest, AReadOnlyStoreLeavesEveryFileAsItIs) {
    // The first text is damaged and the second is valid, so neither the path that puts a file
    // aside nor the ordinary save may touch the folder.
    for (const std::string& text :
         {std::string("{\"autoScan\": tru"), std::string("{\"autoScan\": true}")}) {
        fs::remove_all(folder);
        writeFile(text);
        JsonFilePreferences preferences(file, JsonFilePreferences::Access::readOnly);
        preferences.setBool("autoScan", false);
        preferences.setString("prompt", "changed");
        preferences.commit();
        EXPECT_EQ(readFile(), text);
        // The exact list rules out a file kept aside and a temporary file alike.
        EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"preferences.json"});
    }
    // With no folder to begin with, a commit on a read-only store must not create one.
    JsonFilePreferences broken(file.parent_path() / "missing" / "preferences.json",
                               JsonFilePreferences::Access::readOnly);
    broken.commit();
    EXPECT_FALSE(fs::exists(file.parent_path() / "missing"));

    writeFile("[1, 2");
    JsonFilePreferences unreadable(file, JsonFilePreferences::Access::readOnly);
    const auto problems = unreadable.takeProblems();
    ASSERT_EQ(problems.size(), 1u);
    // The wording differs from that of a writable store, which says the file "was kept as" another
    // name; here it stays in place.
    EXPECT_NE(problems[0].find("could not be read; it was left as it is"), std::string::npos);
}

// People keep their configuration in a folder of their own and link to it.
TEST_F(JsonFilePreferencesTest, ASaveWritesThroughSymbolicLinksToTheFileTheyName) {
    const fs::path kept = folder / "dotfiles" / "orlo.json";
    struct Case {
        const char* name;
        std::function<void(const fs::path& link)> makeLink;
    };
    // A relative link is resolved from the folder that holds it. The link lies in folder/orlo, so
    // "../dotfiles/orlo.json" leads to folder/dotfiles/orlo.json, the same file that the absolute
    // form names.
    const std::vector<Case> cases = {
        {"absolute", [&](const fs::path& link) { fs::create_symlink(kept, link); }},
        {"relative",
         [&](const fs::path& link) { fs::create_symlink("../dotfiles/orlo.json", link); }},
        {"chain",
         [&](const fs::path& link) {
             // Two hops: the preferences file points to middle.json, which points to the kept
             // file. A save that followed just one link would replace middle.json.
             fs::create_symlink(kept, folder / "middle.json");
             fs::create_symlink("../middle.json", link);
         }},
    };
    for (const Case& form : cases) {
        fs::remove_all(folder);
        fs::create_directories(kept.parent_path());
        fs::create_directories(file.parent_path());
        std::ofstream(kept) << R"({"autoScan": true})";
        form.makeLink(file);
        {
            JsonFilePreferences preferences(file);
            EXPECT_EQ(preferences.boolValue("autoScan"), true) << form.name;
            preferences.setString("prompt", "through the link");
            preferences.commit();
            EXPECT_TRUE(preferences.takeProblems().empty()) << form.name;
        }
        // Renaming a finished temporary file over the link would turn it into a plain file and
        // leave the kept one stale, so both are checked.
        EXPECT_TRUE(fs::is_symlink(file)) << form.name;
        const auto stored = nlohmann::json::parse(contentsOf(kept));
        EXPECT_EQ(stored["prompt"], "through the link") << form.name;
        EXPECT_EQ(stored["autoScan"], true) << form.name;
        // The target's folder must hold no leftover from the save either.
        EXPECT_EQ(namesIn(kept.parent_path()), std::vector<std::string>{"orlo.json"}) << form.name;
    }
}

TEST_F(JsonFilePreferencesTest, ASaveThroughALinkThatLeadsNowhereCreatesItsTarget) {
    // Neither the target nor its "dotfiles" folder is created here, so the save has to make both.
    const fs::path kept = folder / "dotfiles" / "orlo.json";
    fs::create_directories(file.parent_path());
    fs::create_symlink(kept, file);
    JsonFilePreferences preferences(file);
    preferences.setBool("autoScan", true);
    preferences.commit();
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(JsonFilePreferences(kept).boolValue("autoScan"), true);
}

// Failing saves need a folder the test may not write to, which root always may: the child
// process below takes a read-only or a full file system of its own in a private mount
// namespace, or gives up its rights, and never changes the test's own.
constexpr int kCannotArrange = 77;

// Runs the scenario in a fork and returns its exit code, or 128 plus the signal number if it was
// killed: a crash by signal 11 gives 139, apart from both 0 and kCannotArrange. Flushing first
// keeps buffered output from being written by both processes. _exit leaves without running the
// parent's exit handlers or the fixture's clean-up in the child.
int inChild(const std::function<int()>& scenario) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(scenario());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Must run in the child, since it changes the calling process for good. Root needs just a new
// mount namespace; other users also need a user namespace, which gives them the right to mount
// inside it.
bool ownMountNamespace() {
    const int flags = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (::unshare(flags) != 0) return false;
    // Marks every mount as private, so that what is mounted later does not spread back to the
    // system outside.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool mountSmallFolder(const fs::path& at) {
    return ownMountNamespace() && ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// Explains a failure on standard error and returns the exit code for it, because a gtest
// expectation that failed in the child would not reach the parent's results.
int failed(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

TEST_F(JsonFilePreferencesTest, AFailingSaveIsReportedOnceAndLeavesTheFileWhole) {
    const std::string old = "{\n  \"autoScan\": true\n}\n";
    struct Case {
        const char* name;
        std::function<bool()> arrange;  // false: this machine cannot arrange the failure
        std::string reason;
        bool readProblem;  // the folder cannot be read either
    };
    const fs::path orloFolder = file.parent_path();
    const std::vector<Case> cases = {
        {"read-only folder",
         [&] {
             if (!mountSmallFolder(orloFolder)) return false;
             std::ofstream(file) << old;
             // A remount changes the flags of the existing file system, so the file just written
             // stays and becomes read-only with its folder.
             return ::mount("tmpfs", orloFolder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                            "size=64k") == 0;
         },
         "the folder is read-only", false},
        {"full disk",
         [&] {
             if (!mountSmallFolder(orloFolder)) return false;
             std::ofstream(file) << old;
             // Fills the rest of the 64k with blocks of 4096 bytes. Flushing after each write
             // brings the error out of the stream's buffer, and the failed stream then ends the
             // loop.
             std::ofstream filler(orloFolder / "filler", std::ios::binary);
             const std::string block(4096, 'x');
             while (filler.write(block.data(), block.size())) filler.flush();
             return true;
         },
         "the disk is full", false},
        {"folder Orlo may not enter",
         [&] {
             std::ofstream(file) << old;
             if (::chmod(orloFolder.c_str(), 0) != 0) return false;
             // Root passes any permission: become nobody.
             return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
         },
         "Orlo may not write to its folder", true},
    };
    for (const Case& fault : cases) {
        fs::remove_all(folder);
        fs::create_directories(orloFolder);
        const int outcome = inChild([&] {
            if (!fault.arrange()) return kCannotArrange;
            std::vector<std::string> reports;
            JsonFilePreferences preferences(file);
            preferences.reportProblemsTo(
                [&](const std::string& problem) { reports.push_back(problem); });
            // Counts the problems from reading apart, so that the check after the commits sees
            // what saving added.
            const std::size_t afterRead = reports.size();
            if (afterRead != (fault.readProblem ? 1u : 0u))
                return failed("problems on reading: " + std::to_string(afterRead));
            if (fault.readProblem && reports[0].find("could not be read") == std::string::npos)
                return failed("read problem: " + reports[0]);
            // At 100000 characters the value is larger than the whole 64k file system, so the save
            // cannot fit into some last free space.
            preferences.setString("prompt", std::string(100000, 'p'));
            preferences.commit();
            // The second commit has new content but fails for the same reason, and must not add a
            // second report.
            preferences.setBool("autoScan", false);
            preferences.commit();
            if (reports.size() != afterRead + 1)
                return failed("reports: " + std::to_string(reports.size() - afterRead));
            const std::string expected =
                "Preferences could not be saved to " + file.string() + ": " + fault.reason + ".";
            if (reports.back() != expected) return failed("said: " + reports.back());
            if (::geteuid() == 65534) return 0;  // nobody cannot look; the parent does
            if (contentsOf(file) != old) return failed("the file changed");
            if (fs::exists(file.string() + ".tmp")) return failed("a temporary file stayed");
            return 0;
        });
        if (outcome == kCannotArrange) {
            std::fprintf(stderr, "skipped \"%s\": no private mount namespace or rights to drop\n",
                         fault.name);
            // Leaves out this case alone; the others may still be possible on this machine.
            continue;
        }
        EXPECT_EQ(outcome, 0) << fault.name;
        if (fault.readProblem) {
            // The child's mode change was made on the real folder and outlives it, unlike the
            // tmpfs mounts, which go with its namespace. The rights must be back before the parent
            // can look inside.
            fs::permissions(orloFolder, fs::perms::owner_all);
            EXPECT_EQ(contentsOf(file), old) << fault.name;
            EXPECT_EQ(namesIn(orloFolder), std::vector<std::string>{"preferences.json"});
        }
    }
}

TEST_F(JsonFilePreferencesTest, AfterASuccessfulSaveTheSameFailureIsReportedAgain) {
    std::vector<std::string> reports;
    fs::create_directories(folder);
    // A plain file named like the parent folder makes every save fail, for root too, without
    // mounts or changed rights.
    std::ofstream(folder / "orlo") << "a file where the folder should be";
    JsonFilePreferences preferences(file);
    preferences.reportProblemsTo([&](const std::string& problem) { reports.push_back(problem); });
    preferences.commit();
    preferences.commit();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("could not be saved"), std::string::npos);
    fs::remove(folder / "orlo");
    // With the obstacle gone this save succeeds and adds no report, but it ends the run of equal
    // failures, so the next one counts as new.
    preferences.commit();
    EXPECT_EQ(reports.size(), 1u);
    // The successful save has made "orlo" a folder with a file in it, which has to go before a
    // plain file can take the name.
    fs::remove_all(folder / "orlo");
    std::ofstream(folder / "orlo") << "in the way again";
    preferences.commit();
    EXPECT_EQ(reports.size(), 2u);
}

}  // namespace
}  // namespace orlo::linux_backend
