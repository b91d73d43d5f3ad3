/*
 * Locates the resources and the command from the path of the running executable, trying the build
 * tree's layout before the installed one.
 */
#include "linux/resources/resource_folder.hpp"

namespace orlo::linux_backend {
namespace {

std::optional<std::filesystem::path> runningProgram() {
    std::error_code error;
    // The error_code overload makes an unreadable link an empty result, not an exception.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return executable;
}

}  // namespace

std::optional<std::filesystem::path> findResourcesFolder() {
    const auto program = runningProgram();
    if (!program) return std::nullopt;
    const auto folder = program->parent_path();
    std::error_code error;
    // For a program in /usr/lib/orlo, two levels up is /usr, which gives /usr/share/orlo.
    for (const auto& candidate :
         {folder / "resources", folder.parent_path().parent_path() / "share" / "orlo"})
        if (std::filesystem::is_directory(candidate, error)) return candidate;
    return std::nullopt;
}

std::filesystem::path orloCommand() {
    const auto program = runningProgram();
    if (!program) return {};
    const auto folder = program->parent_path();
    std::error_code error;
    if (std::filesystem::exists(folder / "orlo", error)) return folder / "orlo";
    // This fallback is returned without checking that it exists.
    return folder.parent_path().parent_path() / "bin" / "orlo";
}

}  // namespace orlo::linux_backend
