#include "linux/resources/resource_folder.hpp"

namespace orlo::linux_backend {

std::optional<std::filesystem::path> findResourcesFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const auto folder = executable.parent_path();
    for (const auto& candidate :
         {folder / "resources", folder.parent_path() / "share" / "orlo" / "resources"})
        if (std::filesystem::is_directory(candidate, error)) return candidate;
    return std::nullopt;
}

}  // namespace orlo::linux_backend
