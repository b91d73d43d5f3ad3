// What `log` costs the caller with file output on (the file write happens on the logger's
// queue). The console is /dev/null so the figure is Orlo's own work plus one write call.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "core/support/file_logger.hpp"

namespace {

void logWithFileOutputOn(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "orlo-logger-bench";
    std::filesystem::create_directories(folder);
    std::FILE* console = std::fopen("/dev/null", "w");
    {
        orlo::FileLogger logger(
            folder, [] { return true; }, console);
        const std::string message = "Speak: Finished scanning Text Editor, Untitled Document 1";
        for (auto _ : state) logger.log(message);
        logger.waitUntilWritten();
    }
    std::fclose(console);
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(logWithFileOutputOn)->Unit(benchmark::kMicrosecond);
