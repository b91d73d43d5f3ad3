#pragma once

#include <filesystem>
#include <optional>

namespace orlo::linux_backend {

// Where Orlo's resources (the default shortcuts, the helper scripts) lie: the folder
// "resources" beside the executable in a build tree, else share/orlo/resources under the
// installation prefix.
std::optional<std::filesystem::path> findResourcesFolder();

}  // namespace orlo::linux_backend
