#pragma once

#include <filesystem>
#include <optional>

namespace orlo::linux_backend {

// Where Orlo's resources (the default shortcuts, the helper scripts) lie: the folder
// "resources" beside the executable in a build tree, else share/orlo under the installation
// prefix, whose programs live in lib/orlo.
std::optional<std::filesystem::path> findResourcesFolder();

// The `orlo` command that starts the running program: beside it in a build tree, else
// bin/orlo under the installation prefix; empty when the running program cannot be found.
std::filesystem::path orloCommand();

}  // namespace orlo::linux_backend
