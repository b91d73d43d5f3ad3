#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlo {

// How one run of a script resource ended.
struct ScriptRun {
    bool started = false;               // false: the script could not be loaded or started
    std::optional<std::string> output;  // its text result, when it finished successfully
    std::optional<std::string> error;   // what went wrong otherwise, when anything is known
};

// Runs the helper scripts that ship among Orlo's resources.
class ScriptRunner {
  public:
    virtual ~ScriptRunner() = default;
    ScriptRunner() = default;
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // The printed location of the script resource of that name, or nothing when there is none.
    virtual std::optional<std::string> locate(std::string_view name) = 0;
    // Runs the script resource as a whole, without arguments, blocking for at most the
    // runner's time-out; its text result loses trailing line feeds.
    virtual ScriptRun run(std::string_view name) = 0;
};

}  // namespace orlo
