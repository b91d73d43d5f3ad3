/*
 * Exercises the store that joins a bundled file of default shortcuts with the user's own list in
 * the preferences. The first load copies the file's bytes into the preferences, the merge adds
 * defaults the user's list lacks, and the result is held in memory for callers to edit. Edits
 * reach the preferences through saveShortcuts. If the user's data can't be read, the run uses the
 * defaults; if the defaults can't be read, nothing is loaded.
 */
#include "core/shortcuts/shortcut_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "fakes/memory_preferences.hpp"
#include "fakes/recording_logger.hpp"

namespace orlo {
namespace {

namespace fs = std::filesystem;

// The order counts: it is compared item by item with the order of the bundled file, so a new
// command must be added at the same place in both.
const std::vector<std::string> kCommandNames = {"Settings",
                                                "OCR Window",
                                                "OCR VOCursor",
                                                "Capture Camera",
                                                "Realtime OCR",
                                                "Ask",
                                                "Explore",
                                                "Right",
                                                "Left",
                                                "Down",
                                                "Up",
                                                "Beginning",
                                                "End",
                                                "Top",
                                                "Bottom",
                                                "Next Character",
                                                "Previous Character",
                                                "Report Location",
                                                "Identify Object",
                                                "Exit Navigation"};

// Preferences hold shortcut data as bytes while the decoder takes text; this helper and the next
// convert between the two without changing a byte.
std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

struct ShortcutStoreTest : ::testing::Test {
    // The folder path is initialised before the constructor body runs, so it can be created here.
    ShortcutStoreTest() { fs::create_directories(folder); }
    ~ShortcutStoreTest() override { fs::remove_all(folder); }

    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before a store opens the file.
    void writeDefaults(std::string_view content) {
        std::ofstream(defaultsFile, std::ios::binary) << content;
    }
    // Empty both when nothing is stored as data under the key and when the data does not decode.
    std::optional<std::vector<Shortcut>> stored() const {
        const auto data = preferences.dataValue(kUserShortcutsKey);
        if (!data) return std::nullopt;
        return decodeShortcuts(text(*data));
    }

    // The process number and the test name keep tests that run at the same time out of each
    // other's folders. The name is available because GoogleTest builds the fixture while its test
    // is current.
    fs::path folder = fs::temp_directory_path() /
                      ("orlo-shortcuts-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Must stay below folder, from which it is initialised.
    fs::path defaultsFile = folder / "Shortcuts.json";
    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
};

// Reads the real bundled file and not one written by the test, so a mistake made while editing
// that file shows up here.
TEST_F(ShortcutStoreTest, BundledDefaultsHoldOneDistinctCombinationPerCommand) {
    ShortcutStore store(preferences, logger,
                        fs::path(ORLO_SOURCE_DIR) / "resources/Shortcuts.json");
    ASSERT_EQ(store.loadShortcuts(), ShortcutLoad::loaded);
    std::vector<std::string> names;
    // Equal pairs of key and modifiers collapse in a set, so two commands on one combination make
    // it smaller than the list of names.
    std::set<std::pair<std::uint32_t, std::uint32_t>> combinations;
    for (const auto& shortcut : store.shortcuts()) {
        names.push_back(shortcut.name);
        combinations.emplace(shortcut.key, shortcut.modifiers);
        EXPECT_NE(shortcut.modifiers, 0u) << shortcut.name;
        // rfind with position 0 looks only at the start, which makes this a prefix test: the label
        // must begin with the symbols that belong to its modifier bits.
        EXPECT_EQ(shortcut.keyName.rfind(modifierSymbols(shortcut.modifiers), 0), 0u)
            << shortcut.name;
    }
    EXPECT_EQ(names, kCommandNames);
    EXPECT_EQ(combinations.size(), kCommandNames.size());
}

TEST_F(ShortcutStoreTest, FirstLoadStoresTheDefaultsInOrderAndLogsEachEntry) {
    writeDefaults(R"([{"name":"B","key":11,"modifiers":256,"keyName":"⌘B"},
                      {"name":"A","key":0,"modifiers":0,"keyName":"a"}])");
    ShortcutStore store(preferences, logger, defaultsFile);
    ASSERT_FALSE(preferences.hasKey(kUserShortcutsKey));
    ASSERT_EQ(store.loadShortcuts(), ShortcutLoad::loaded);
    const std::vector<Shortcut> expected = {{"B", 11, 256, "⌘B"}, {"A", 0, 0, "a"}};
    EXPECT_EQ(store.shortcuts(), expected);
    EXPECT_EQ(stored(), expected);
    // Seeding and merging both write to the store, so the number of commits is left open as long
    // as there is one.
    EXPECT_GE(preferences.commits, 1);
    // The merge writes the encoder's compact form over the seeded bytes.
    EXPECT_EQ(text(*preferences.dataValue(kUserShortcutsKey)).find('\n'), std::string::npos);
    // The log gives name, label, modifiers and key, whereas the struct has the key before the
    // modifiers: key 11 with modifiers 256 appears as "256, 11".
    EXPECT_EQ(logger.messages(), (std::vector<std::string>{"B, ⌘B, 256, 11", "A, a, 0, 0"}));
}

TEST_F(ShortcutStoreTest, SeedingStoresTheDefaultBytesUnchangedOnlyOnce) {
    // The line breaks and indentation would be lost by decoding and encoding again, so finding
    // them in the store proves that the bytes were copied as they were.
    const std::string defaults =
        "[\n  {\"name\":\"A\",\"key\":0,\"modifiers\":0,\"keyName\":\"a\"}\n]\n";
    writeDefaults(defaults);
    ShortcutStore store(preferences, logger, defaultsFile);
    store.seedShortcuts();
    EXPECT_EQ(text(*preferences.dataValue(kUserShortcutsKey)), defaults);
    // An empty list is still a stored value. Seeding looks at whether the key is present and not
    // at what it holds, so it must not put the defaults back.
    preferences.setData(kUserShortcutsKey, bytes("[]"));
    store.seedShortcuts();
    EXPECT_EQ(text(*preferences.dataValue(kUserShortcutsKey)), "[]");
}

TEST_F(ShortcutStoreTest, MergeKeepsUserEntriesAndAppendsOnlyMissingDefaults) {
    writeDefaults(R"([{"name":"A","key":0,"modifiers":0,"keyName":"a"},
                      {"name":"B","key":11,"modifiers":0,"keyName":"b"},
                      {"name":"New","key":45,"modifiers":512,"keyName":"⇧n"},
                      {"name":"B","key":12,"modifiers":0,"keyName":"q"}])");
    // The user moved B to another key, deleted A, kept an entry no default has any more, and
    // has two entries named Dup.
    preferences.setData(kUserShortcutsKey,
                        bytes(R"([{"name":"B","key":99,"modifiers":4096,"keyName":"⌃x"},
                                  {"name":"Old","key":1,"modifiers":0,"keyName":"s"},
                                  {"name":"Dup","key":2,"modifiers":0,"keyName":"d"},
                                  {"name":"Dup","key":3,"modifiers":0,"keyName":"f"}])"));
    ShortcutStore store(preferences, logger, defaultsFile);
    const auto merged = store.mergeShortcuts();
    // Matching goes by name. The user's B keeps key 99, and neither default named B is added. Old
    // and both entries named Dup stay in their places. A and New follow at the end in the order of
    // the defaults, so a default the user deleted comes back.
    const std::vector<Shortcut> expected = {{"B", 99, 4096, "⌃x"}, {"Old", 1, 0, "s"},
                                            {"Dup", 2, 0, "d"},    {"Dup", 3, 0, "f"},
                                            {"A", 0, 0, "a"},      {"New", 45, 512, "⇧n"}};
    ASSERT_TRUE(merged);
    EXPECT_EQ(*merged, expected);
    EXPECT_EQ(stored(), expected);
}

// The stored copy is the user's to correct, so it is never rewritten; the run goes on with
// the defaults rather than without a single working key.
TEST_F(ShortcutStoreTest, InvalidStoredDataIsLeftAloneAndTheDefaultsServeThisRun) {
    writeDefaults(R"([{"name":"A","key":0,"modifiers":0,"keyName":"a"}])");
    ShortcutStore store(preferences, logger, defaultsFile);
    ASSERT_EQ(store.loadShortcuts(), ShortcutLoad::loaded);
    // Changes the list in memory so that the later comparison with the defaults shows it was
    // replaced, not merely left over from the first load.
    store.shortcuts().front().key = 7;
    const auto defaults = std::vector<Shortcut>{{"A", 0, 0, "a"}};
    // In turn: no JSON at all, a negative key, an entry without modifiers, and an object where an
    // array is expected.
    for (const char* bad : {"not json", R"([{"name":"A","key":-4,"modifiers":0,"keyName":"a"}])",
                            R"([{"name":"A","key":0,"keyName":"a"}])", R"({"name":"A"})"}) {
        preferences.setData(kUserShortcutsKey, bytes(bad));
        // Taken before the load, so that the check below shows the load committed nothing.
        const int commits = preferences.commits;
        EXPECT_EQ(store.loadShortcuts(), ShortcutLoad::usingDefaults) << bad;
        EXPECT_EQ(text(*preferences.dataValue(kUserShortcutsKey)), bad);
        EXPECT_EQ(preferences.commits, commits);
        EXPECT_EQ(store.shortcuts(), defaults);
    }
    EXPECT_TRUE(
        logger.contains("The stored \"userShortcuts\" cannot be read; it is kept as it is "
                        "and the default shortcuts are used for this run."));
    // A value of another type under the key is not shortcut data either.
    preferences.setString(kUserShortcutsKey, "[]");
    // As data, "[]" would be a valid empty list. It is the stored type, a string, that sends this
    // load to the defaults.
    EXPECT_EQ(store.loadShortcuts(), ShortcutLoad::usingDefaults);
    EXPECT_EQ(preferences.stringValue(kUserShortcutsKey), "[]");
}

TEST_F(ShortcutStoreTest, MissingOrUndecodableDefaultsLoadNothing) {
    ShortcutStore missing(preferences, logger, folder / "absent.json");
    EXPECT_EQ(missing.loadShortcuts(), ShortcutLoad::failed);
    // A missing file must not leave an entry behind, or a later start with a good file would find
    // the key present and skip seeding.
    EXPECT_FALSE(preferences.hasKey(kUserShortcutsKey));
    ShortcutStore none(preferences, logger, std::nullopt);
    EXPECT_EQ(none.loadShortcuts(), ShortcutLoad::failed);

    // The stored list is valid this time, but loading still fails and the list stays empty: the
    // user's data does not serve without readable defaults.
    writeDefaults("[{");
    preferences.setData(kUserShortcutsKey,
                        bytes(R"([{"name":"A","key":0,"modifiers":0,"keyName":"a"}])"));
    ShortcutStore broken(preferences, logger, defaultsFile);
    EXPECT_EQ(broken.loadShortcuts(), ShortcutLoad::failed);
    EXPECT_TRUE(broken.shortcuts().empty());
}

TEST_F(ShortcutStoreTest, SaveStoresTheListInMemory) {
    writeDefaults(R"([{"name":"A","key":0,"modifiers":0,"keyName":"a"}])");
    ShortcutStore store(preferences, logger, defaultsFile);
    ASSERT_EQ(store.loadShortcuts(), ShortcutLoad::loaded);
    store.shortcuts().front().key = 7;
    // shortcuts() gives access to the list itself, so both edits are made directly on what
    // saveShortcuts writes.
    store.shortcuts().push_back({"X", 9, 256, "⌘v"});
    store.saveShortcuts();
    // The stored side is decoded again, so this covers the encoding of the edited and the added
    // entry as well.
    EXPECT_EQ(stored(), store.shortcuts());
}

}  // namespace
}  // namespace orlo
