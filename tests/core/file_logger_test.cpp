/*
 * Drives a FileLogger that writes dated entries to a console stream and, while a flag is on, to
 * Orlo.txt in its folder. The fixture owns the folder, the console's temporary file and the flag,
 * which loggers read through a callback, so a test can switch file logging in mid-run. Tests call
 * waitUntilWritten() before they read the log file, but read the console straight after log().
 * Entries are matched by regular expression because their dates come from the clock.
 */
#include "core/support/file_logger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace orlo {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Counts entries of the form date line, message line (, empty line); -1 if anything else shows.
int wholeEntries(const std::string& text, bool emptyLineAfterEach) {
    static const std::regex date(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000)");
    // One digit is enough because the test starts threads 0 to 3. An entry broken up by another
    // thread's text fails one of the two patterns and gives -1.
    static const std::regex message(R"(thread \d entry \d+)");
    std::istringstream lines(text);
    std::string line;
    int entries = 0;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, date)) return -1;
        if (!std::getline(lines, line) || !std::regex_match(line, message)) return -1;
        if (emptyLineAfterEach && (!std::getline(lines, line) || !line.empty())) return -1;
        ++entries;
    }
    return entries;
}

struct FileLoggerTest : ::testing::Test {
    void SetUp() override {
        folder =
            fs::temp_directory_path() /
            ("orlo-logger-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown() may have left under the same name.
        fs::remove_all(folder);
        fs::create_directories(folder);
        console = std::tmpfile();
    }
    void TearDown() override {
        // The loggers are locals of the test bodies, so they are gone before their stream is
        // closed here.
        std::fclose(console);
        fs::remove_all(folder);
    }
    std::string consoleText() {
        // Flushing makes buffered entries readable. Reading up to the end puts the position behind
        // the last entry again, so the logger can go on appending and a later call returns the
        // earlier text too.
        std::fflush(console);
        std::rewind(console);
        std::string text;
        char buffer[4096];
        while (std::size_t count = std::fread(buffer, 1, sizeof buffer, console))
            text.append(buffer, count);
        return text;
    }
    std::unique_ptr<FileLogger> makeLogger() {
        return std::make_unique<FileLogger>(
            folder, [this] { return enabled.load(); }, console);
    }
    fs::path logFile() const { return folder / "Orlo.txt"; }

    fs::path folder;
    std::FILE* console = nullptr;
    std::atomic<bool> enabled{false};
};

TEST(LogDate, FormatsUtcLikeThePlatformsDefaultDescription) {
    using namespace std::chrono;
    const sys_days day = year{2024} / May / 1;
    // The 999 milliseconds are cut off, not rounded up to second 13.
    EXPECT_EQ(formatLogDate(day + hours{13} + minutes{45} + seconds{12} + milliseconds{999}),
              "2024-05-01 13:45:12 +0000");
    EXPECT_EQ(formatLogDate(sys_days{year{1999} / December / 31}), "1999-12-31 00:00:00 +0000");
}

TEST_F(FileLoggerTest, ConsoleGetsEveryEntryWithAnEmptyLineAfterIt) {
    auto logger = makeLogger();
    logger->log("first\nsecond line");
    logger->log("");
    // The empty entry still has its own message line, hence three newlines after its date: the
    // date's, the empty message's and the separator's.
    const std::regex entry(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000\nfirst\nsecond line\n\n)"
                           R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000\n\n\n)");
    EXPECT_TRUE(std::regex_match(consoleText(), entry)) << consoleText();
}

TEST_F(FileLoggerTest, LogOffWritesNoFileButRemovesThePreviousRunsFile) {
    std::ofstream(logFile()) << "previous run";
    auto logger = makeLogger();
    // Checked before the first log(), so it is the constructor that has to remove the old file.
    EXPECT_FALSE(fs::exists(logFile()));
    logger->log("not in a file");
    logger->waitUntilWritten();
    EXPECT_FALSE(fs::exists(logFile()));
}

TEST_F(FileLoggerTest, FileHoldsOnlyEntriesWhileLogIsOn) {
    auto logger = makeLogger();
    logger->log("before");
    enabled = true;
    logger->log("during");
    // Waits while the flag is still on, so that switching it off cannot affect the entry "during".
    // No such wait follows "before": that entry must stay out although the flag goes on right
    // after it.
    logger->waitUntilWritten();
    enabled = false;
    logger->log("after");
    logger->waitUntilWritten();
    const std::regex file(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000\nduring\n)");
    EXPECT_TRUE(std::regex_match(readFile(logFile()), file)) << readFile(logFile());
}

TEST_F(FileLoggerTest, AFileRemovedWhileRunningIsCreatedAnew) {
    enabled = true;
    auto logger = makeLogger();
    logger->log("one");
    logger->waitUntilWritten();
    fs::remove(logFile());
    logger->log("two");
    logger->waitUntilWritten();
    const std::string text = readFile(logFile());
    EXPECT_EQ(text.find("one"), std::string::npos);
    EXPECT_NE(text.find("\ntwo\n"), std::string::npos);
}

TEST_F(FileLoggerTest, EntriesOfManyThreadsStayWhole) {
    enabled = true;
    auto logger = makeLogger();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 200; ++i)
                logger->log("thread " + std::to_string(t) + " entry " + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    logger->waitUntilWritten();
    EXPECT_EQ(wholeEntries(readFile(logFile()), false), 800);
    EXPECT_EQ(wholeEntries(consoleText(), true), 800);
}

TEST_F(FileLoggerTest, AnUnwritableFolderOnlyCostsTheFile) {
    enabled = true;
    // The parent "missing" does not exist either, so the file cannot simply be opened there.
    FileLogger logger(
        folder / "missing" / "deeper", [this] { return enabled.load(); }, console);
    logger.log("still on the console");
    logger.waitUntilWritten();
    EXPECT_NE(consoleText().find("still on the console"), std::string::npos);

    FileLogger consoleOnly(
        std::nullopt, [this] { return enabled.load(); }, console);
    consoleOnly.log("no documents folder");
    EXPECT_NE(consoleText().find("no documents folder"), std::string::npos);
}

}  // namespace
}  // namespace orlo
