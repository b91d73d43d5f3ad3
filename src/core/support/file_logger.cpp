#include "core/support/file_logger.hpp"

#include <system_error>

namespace orlo {

std::string formatLogDate(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02lld +0000",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return text;
}

FileLogger::FileLogger(std::optional<std::filesystem::path> documentsFolder,
                       std::function<bool()> fileOutputEnabled, std::FILE* console)
    : fileOutputEnabled_(std::move(fileOutputEnabled)), console_(console) {
    if (!documentsFolder) return;
    fileURL_ = *documentsFolder / kLogFileName;
    std::error_code ignored;
    std::filesystem::remove(*fileURL_, ignored);
}

FileLogger::~FileLogger() {
    queue_.waitUntilIdle();
}

void FileLogger::log(std::string_view message) {
    std::string entry = formatLogDate(std::chrono::system_clock::now());
    entry += '\n';
    entry += message;
    entry += '\n';

    // One write per entry, so entries of different threads never interleave on the console.
    entry += '\n';
    std::fwrite(entry.data(), 1, entry.size(), console_);
    std::fflush(console_);
    entry.pop_back();

    if (fileURL_ && fileOutputEnabled_()) {
        queue_.async([this, entry = std::move(entry)] { append(entry); });
    }
}

void FileLogger::prepareFileHandle() {
    std::error_code error;
    // A file removed from outside is created anew; a failed open is retried with every entry.
    if (!std::filesystem::exists(*fileURL_, error)) {
        fileHandle_.close();
        fileHandle_.clear();
        std::ofstream(*fileURL_, std::ios::binary);
        fileHandle_.open(*fileURL_, std::ios::binary | std::ios::app);
    }
    if (!fileHandle_.is_open()) {
        fileHandle_.clear();
        fileHandle_.open(*fileURL_, std::ios::binary | std::ios::app);
    }
}

void FileLogger::append(const std::string& entry) {
    prepareFileHandle();
    // Checked again here: entries queued just before logging was switched off are dropped.
    if (!fileOutputEnabled_()) return;
    if (!fileHandle_.is_open()) return;
    fileHandle_.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    fileHandle_.flush();
    if (!fileHandle_) {
        // A full disk or a vanished folder: reopen with the next entry.
        fileHandle_.close();
        fileHandle_.clear();
    }
}

}  // namespace orlo
