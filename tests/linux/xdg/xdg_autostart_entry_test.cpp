/*
 * Checks autostart entries by installing them into a fresh temporary folder and reading them back
 * with tools that share no code with the installer. One check runs the external
 * desktop-file-validate; the other parses the entry with GLib and compares the resulting program
 * path with the one installed. The remaining tests cover refusals, where install must report an
 * error and leave nothing installed.
 */
#include "linux/xdg/xdg_autostart_entry.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "linux/files/qsave_file_writer.hpp"

namespace orlo::linux_backend {
namespace {

namespace fs = std::filesystem;

const fs::path kTemplate = fs::path(ORLO_SOURCE_DIR) / "resources" / kAutostartEntryName;

// Reads in binary so the bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program a desktop would start from the entry, read with GLib's own key-file and
// command-line parsers; with an explanation instead when they refuse it.
std::string programStartedBy(const fs::path& entry) {
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    std::string program;
    if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, &error)) {
        // Decoding runs in layers: this call undoes the key-file escapes, the shell parser then
        // removes the quoting, and the percent signs come last. Each GLib call runs only if the
        // one before succeeded, so error is still null when it is passed on.
        if (gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", &error)) {
            gchar** argv = nullptr;
            if (g_shell_parse_argv(exec, nullptr, &argv, &error)) {
                program = argv[0];
                // Stepping past the percent sign that is kept stops it from pairing with a later
                // one: "100%%/orlo" matches at 3, becomes "100%/orlo", and the search resumes at
                // 4.
                for (std::size_t at = 0; (at = program.find("%%", at)) != std::string::npos; ++at)
                    program.erase(at, 1);  // a doubled % is the field code for one
                if (argv[1]) program += " <and more arguments>";
                g_strfreev(argv);
            }
            g_free(exec);
        }
    }
    if (error) {
        program = std::string("<refused: ") + error->message + ">";
        g_error_free(error);
    }
    g_key_file_free(file);
    return program;
}

// Returns 0 only when the validator ran and accepted the file; a missing validator also gives a
// nonzero status. The path goes through a shell inside single quotes, so it must contain none
// itself.
int validate(const fs::path& entry) {
    return std::system(("desktop-file-validate '" + entry.string() + "'").c_str());
}

struct XdgAutostartEntryTest : ::testing::Test {
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to
        // a literal.
        char pattern[] = "/tmp/orlo-autostart.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    XdgAutostartEntry entryFor(const fs::path& program) {
        return XdgAutostartEntry(writer, root / "config" / "autostart", kTemplate, program);
    }

    fs::path root;
    QSaveFileWriter writer;
};

TEST_F(XdgAutostartEntryTest, TheTemplateIsAValidEntry) {
    ASSERT_EQ(validate(kTemplate), 0);
}

TEST_F(XdgAutostartEntryTest, InstalledEntriesAreValidAndStartTheProgramWhateverItsPath) {
    for (const char* program : {"/usr/bin/orlo", "/home/ann/my programs/orlo",
                                "/opt/it's \"odd\"/$HOME/`x`/back\\slash/100%/#(;&|<>*?~)/orlo",
                                "/home/zoë/Программы/orlo"}) {
        auto entry = entryFor(program);
        ASSERT_EQ(entry.prepareFolder(), std::nullopt);
        ASSERT_FALSE(entry.installed());
        ASSERT_EQ(entry.install(), std::nullopt) << program;
        ASSERT_TRUE(entry.installed());
        EXPECT_EQ(validate(entry.entry()), 0) << program << "\n" << contents(entry.entry());
        EXPECT_EQ(programStartedBy(entry.entry()), program) << contents(entry.entry());
        // Everything but Exec is the template's.
        EXPECT_NE(contents(entry.entry()).find("X-GNOME-Autostart-enabled=true\n"),
                  std::string::npos);
        // All the programs share one entry location, so without this removal the next round would
        // fail its check that nothing is installed yet.
        ASSERT_EQ(entry.remove(), std::nullopt);
        EXPECT_FALSE(entry.installed());
        EXPECT_EQ(entry.remove(), std::nullopt) << "removing what is gone is no failure";
    }
}

TEST_F(XdgAutostartEntryTest, PathsThatNoEntryCanHoldAreRefusedAndNothingIsWritten) {
    // In order: a line break, bytes that never occur in UTF-8, a relative name and an empty path.
    for (const char* program : {"/opt/new\nline/orlo", "/opt/\xFF\xFE/orlo", "orlo", ""}) {
        auto entry = entryFor(program);
        ASSERT_EQ(entry.prepareFolder(), std::nullopt);
        EXPECT_NE(entry.install(), std::nullopt) << program;
        EXPECT_FALSE(entry.installed()) << program;
    }
    EXPECT_EQ(desktopEntryExec("/opt/new\nline/orlo"), std::nullopt);
}

TEST_F(XdgAutostartEntryTest, WithoutResourcesOrWithAFileInTheFolderPlaceInstallingFails) {
    XdgAutostartEntry noTemplate(writer, root / "autostart", std::nullopt, "/usr/bin/orlo");
    ASSERT_EQ(noTemplate.prepareFolder(), std::nullopt);
    EXPECT_NE(noTemplate.install(), std::nullopt);
    EXPECT_FALSE(noTemplate.installed());

    std::ofstream(root / "blocked") << "a file where the folder should be\n";
    XdgAutostartEntry blocked(writer, root / "blocked", kTemplate, "/usr/bin/orlo");
    // The obstacle surfaces only at install, which must fail without touching the file.
    EXPECT_EQ(blocked.prepareFolder(), std::nullopt) << "something is there: left alone";
    EXPECT_NE(blocked.install(), std::nullopt);
    EXPECT_EQ(contents(root / "blocked"), "a file where the folder should be\n");
}

}  // namespace
}  // namespace orlo::linux_backend
