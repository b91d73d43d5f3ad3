/*
 * Checks that the file writer replaces a file completely or leaves it alone, and that it explains
 * a refusal in words. The fixture gives each test a fresh temporary folder, and the helpers read
 * back both the file's bytes and the folder's listing, so stray files show up as well. A write
 * answers nullopt on success and a description of the problem otherwise. The permission test does
 * its write in a child process, so that the test itself can keep its own rights.
 */
#include "linux/files/qsave_file_writer.hpp"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace orlo::linux_backend {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes as they are
// on disk.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

struct QSaveFileWriterTest : ::testing::Test {
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/orlo-writer.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The error_code overloads do not throw, which matters because most tests never create the
        // locked folder.
        std::error_code ignored;
        // Removing a file needs write permission on its folder, so this comes before remove_all.
        fs::permissions(locked(), fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    fs::path locked() const { return folder / "locked"; }

    fs::path folder;
    QSaveFileWriter writer;
};

TEST_F(QSaveFileWriterTest, TextIsWrittenAsItsBytesReplacingTheOldFileAndNothingElseIsLeft) {
    const fs::path file = folder / "result.txt";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the writer starts.
    std::ofstream(file) << "an older and much longer result that must not survive in part\n";
    const std::string text = "Grüße aus Orlo\n\xF0\x9F\x93\x84 line two\n";
    EXPECT_EQ(writer.writeText(file, text), std::nullopt);
    EXPECT_EQ(contents(file), text);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"result.txt"});
}

TEST_F(QSaveFileWriterTest, APngReadsBackWithTheSamePixels) {
    Image image = Image::blank(5, 3);
    image.stride = 5 * 4 + 8;  // rows with padding, as captures have
    // The buffer must grow with the stride: 28 bytes per row instead of 20, 84 for three rows. A
    // writer that assumed 20 would start the second row 8 bytes too early.
    image.pixels.assign(image.stride * 3, 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* pixel = image.pixel(x, y);
            // Red runs from 0 to 160 with x and green from 0 to 160 with y, so each pixel is
            // unique and swapped rows, columns or channels are noticed.
            pixel[0] = static_cast<std::uint8_t>(40 * x);
            pixel[1] = static_cast<std::uint8_t>(80 * y);
            pixel[2] = 200;
            pixel[3] = 0xFF;
        }
    }
    const fs::path file = folder / "Gedit.png";
    ASSERT_EQ(writer.writePng(file, image), std::nullopt);
    // A PNG file starts with one other byte and then these three letters.
    EXPECT_EQ(contents(file).substr(1, 3), "PNG");
    const QImage read(QString::fromStdString(file.string()), "PNG");
    ASSERT_EQ(read.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const QRgb pixel = read.pixel(x, y);
            EXPECT_EQ(qRed(pixel), 40 * x);
            EXPECT_EQ(qGreen(pixel), 80 * y);
            EXPECT_EQ(qBlue(pixel), 200);
            EXPECT_EQ(qAlpha(pixel), 0xFF);
        }
    }
    // An image without pixels is refused, and no file may be left behind.
    EXPECT_NE(writer.writePng(folder / "empty.png", Image{}), std::nullopt);
    EXPECT_FALSE(fs::exists(folder / "empty.png"));
}

// What the write answers, run as a user without the power to ignore permissions: root
// writes into a read-only folder anyway.
std::pair<bool, std::string> writeAsOrdinaryUser(const fs::path& file) {
    // The pipe carries the reason and the exit status the outcome: 0 written, 1 refused, anything
    // higher means the attempt itself failed.
    int pipe_[2];
    if (pipe(pipe_) != 0) return {false, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_[0]);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            // The group goes first: once the user id is given up, the process may no longer change
            // its group.
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(3);
        }
        QSaveFileWriter writer;
        const auto problem = writer.writeText(file, "new text\n");
        const std::string reason = problem.value_or("");
        if (write(pipe_[1], reason.data(), reason.size()) < 0) _exit(4);
        // _exit leaves without running the exit handlers and destructors copied from the test
        // process.
        _exit(problem ? 1 : 0);
    }
    // While the parent holds a write end open, the read loop below would never see the end of the
    // pipe.
    close(pipe_[1]);
    std::string reason;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, n);
    close(pipe_[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Reported as not refused, so the caller's check fails and shows this text.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return {false, "the writer did not run"};
    return {WEXITSTATUS(status) == 1, reason};
}

TEST_F(QSaveFileWriterTest, AReadOnlyFolderRefusesTheWriteInWordsAndKeepsTheOldFileWhole) {
    fs::create_directory(locked());
    const fs::path file = locked() / "result.txt";
    std::ofstream(file) << "the old result\n";
    // Readable and searchable by everyone, writable by no one.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Set last, because an ordinary user could not have created the file in a folder without write
    // permission.
    fs::permissions(locked(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const auto [refused, reason] = writeAsOrdinaryUser(file);
    EXPECT_TRUE(refused) << reason;
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(contents(file), "the old result\n");
    EXPECT_EQ(namesIn(locked()), std::vector<std::string>{"result.txt"});
}

TEST_F(QSaveFileWriterTest, PlacesThatCannotHoldTheFileAreRefused) {
    fs::create_directory(folder / "a folder");
    // A missing parent folder, an existing folder as the target, and an empty path.
    for (const fs::path& file :
         {folder / "missing" / "result.txt", folder / "a folder", fs::path()}) {
        const auto problem = writer.writeText(file, "text\n");
        EXPECT_NE(problem, std::nullopt) << file;
        EXPECT_FALSE(problem.value_or("").empty()) << file;
    }
    EXPECT_TRUE(fs::is_directory(folder / "a folder"));
    // The missing parent was not created along the way either.
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a folder"});
}

}  // namespace
}  // namespace orlo::linux_backend
