// The preferences file as Orlo reads it at start: parsed (with its depth limit), every setting
// and the stored shortcut list decoded from it. Read-only, so the file is never renamed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/settings.hpp"
#include "core/shortcuts/shortcut_store.hpp"
#include "core/support/logger.hpp"
#include "linux/preferences/json_file_preferences.hpp"

namespace {

class NoLog final : public orlo::Logger {
  public:
    void log(std::string_view) override {}
};

// One file per fuzzing process, rewritten for every input.
const std::filesystem::path& inputFile() {
    static const std::filesystem::path file = [] {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("orlo-preferences-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return folder / "preferences.json";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    orlo::linux_backend::JsonFilePreferences preferences(
        inputFile(), orlo::linux_backend::JsonFilePreferences::Access::readOnly);
    NoLog log;
    orlo::Settings settings(preferences, log);
    settings.load();
    orlo::ShortcutStore shortcuts(preferences, log, std::nullopt);
    (void)shortcuts.loadShortcuts();
    settings.save();
    return 0;
}
