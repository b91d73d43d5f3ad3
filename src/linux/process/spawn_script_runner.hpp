#pragma once

#include <chrono>
#include <filesystem>

#include "platform/script_runner.hpp"

namespace orlo::linux_backend {

// Runs the executable script resources in Orlo's resources folder as child processes: no
// shell, no arguments, standard output captured, killed when they overrun the time-out.
class SpawnScriptRunner final : public ScriptRunner {
  public:
    explicit SpawnScriptRunner(std::filesystem::path resourcesFolder,
                               std::chrono::milliseconds timeout = std::chrono::seconds(3))
        : folder_(std::move(resourcesFolder)), timeout_(timeout) {}

    // The resource as a file URL ("file:///usr/share/orlo/resources/VOCursor").
    std::optional<std::string> locate(std::string_view name) override;
    // Success is exit status 0, whose standard output is the text result; otherwise the
    // error tells the exit status, the signal or the time-out and the first line the
    // script wrote to standard error.
    ScriptRun run(std::string_view name) override;

  private:
    std::optional<std::filesystem::path> resource(std::string_view name) const;

    std::filesystem::path folder_;
    std::chrono::milliseconds timeout_;
};

}  // namespace orlo::linux_backend
