// The screen-reader cursor helper's printed output, read as the rectangle to scan.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/scan/voiceover_cursor.hpp"
#include "core/support/logger.hpp"
#include "platform/script_runner.hpp"

namespace {

class NoLog final : public orlo::Logger {
  public:
    void log(std::string_view) override {}
};

// Answers every run with the fuzzer's bytes as the helper's output.
class PrintingScript final : public orlo::ScriptRunner {
  public:
    explicit PrintingScript(std::string output) : output_(std::move(output)) {}
    std::optional<std::string> locate(std::string_view) override { return "helper"; }
    orlo::ScriptRun run(std::string_view) override {
        orlo::ScriptRun run;
        run.started = true;
        run.output = output_;
        return run;
    }

  private:
    std::string output_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PrintingScript script(std::string(reinterpret_cast<const char*>(data), size));
    NoLog log;
    (void)orlo::voiceOverCursorRect(script, log);
    return 0;
}
