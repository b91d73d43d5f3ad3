#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "core/support/logger.hpp"
#include "core/support/serial_queue.hpp"

namespace orlo {

inline constexpr const char* kLogFileName = "Orlo.txt";

// "2024-05-01 13:45:12 +0000": the date line of every log entry, always in UTC.
std::string formatLogDate(std::chrono::system_clock::time_point time);

// Writes every entry to the console and, while file output is enabled, appends it to
// "Orlo.txt" in the Documents folder on a serial background queue. The previous run's file
// is removed at creation. Without a Documents folder it logs to the console only.
class FileLogger final : public Logger {
  public:
    FileLogger(std::optional<std::filesystem::path> documentsFolder,
               std::function<bool()> fileOutputEnabled, std::FILE* console = stdout);
    ~FileLogger() override;

    void log(std::string_view message) override;

    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
    // Blocks until every entry queued so far has been written or dropped.
    void waitUntilWritten() { queue_.waitUntilIdle(); }

  private:
    void prepareFileHandle();  // runs on queue_
    void append(const std::string& entry);

    std::optional<std::filesystem::path> fileURL_;
    std::function<bool()> fileOutputEnabled_;
    std::FILE* console_;
    std::ofstream fileHandle_;  // touched only on queue_
    SerialQueue queue_;         // last member: its thread stops before the others go
};

}  // namespace orlo
