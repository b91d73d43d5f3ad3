#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/preferences.hpp"

namespace orlo::linux_backend {

// The preferences store on Linux: one JSON object in a file under $XDG_CONFIG_HOME, read once
// at start and replaced atomically (write, fsync, rename) on commit, through a symbolic link
// to the file it names. Byte data is kept as {"base64": "..."}. A file that cannot be parsed
// is moved aside, never overwritten; a read-only store leaves every file as it is.
class JsonFilePreferences final : public Preferences {
  public:
    enum class Access { readWrite, readOnly };

    // Nesting deeper than this is no file Orlo wrote; it is treated as unreadable.
    static constexpr int kMaxDepth = 32;

    explicit JsonFilePreferences(std::filesystem::path file, Access access = Access::readWrite);

    // What went wrong reading or writing the file and has not been reported, for the caller
    // to log.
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
    void commit() override;  // a read-only store keeps the values in memory only
    void reportProblemsTo(std::function<void(const std::string&)> report) override;

  private:
    const nlohmann::json* find(std::string_view key) const;
    void readFile();
    void problem(std::string sentence);
    void saveFailed(int error, const std::string& sentence);

    std::filesystem::path file_;
    Access access_;
    nlohmann::json values_ = nlohmann::json::object();
    std::vector<std::string> problems_;
    std::function<void(const std::string&)> report_;
    int lastSaveError_ = 0;  // the errno of the failed save reported last; 0 after a good one
};

}  // namespace orlo::linux_backend
