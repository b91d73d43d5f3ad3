#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/preferences.hpp"

namespace orlo::linux_backend {

// The preferences store on Linux: one JSON object in a file under $XDG_CONFIG_HOME, read once
// at start and replaced atomically (write, fsync, rename) on commit. Byte data is kept as
// {"base64": "..."}. A file that cannot be parsed is moved aside, never overwritten.
class JsonFilePreferences final : public Preferences {
  public:
    explicit JsonFilePreferences(std::filesystem::path file);

    // What went wrong reading or writing the file, to be logged by the caller.
    std::vector<std::string> takeProblems() { return std::exchange(problems_, {}); }
    const std::filesystem::path& file() const { return file_; }

    bool hasKey(std::string_view key) const override;
    std::optional<bool> boolValue(std::string_view key) const override;
    std::optional<std::int64_t> integerValue(std::string_view key) const override;
    std::optional<std::string> stringValue(std::string_view key) const override;
    std::optional<std::vector<std::uint8_t>> dataValue(std::string_view key) const override;
    void setBool(std::string_view key, bool value) override;
    void setInteger(std::string_view key, std::int64_t value) override;
    void setString(std::string_view key, std::string_view value) override;
    void setData(std::string_view key, const std::vector<std::uint8_t>& value) override;
    void commit() override;

  private:
    const nlohmann::json* find(std::string_view key) const;
    void readFile();

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    std::vector<std::string> problems_;
};

}  // namespace orlo::linux_backend
