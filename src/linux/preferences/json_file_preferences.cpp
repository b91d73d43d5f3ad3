#include "linux/preferences/json_file_preferences.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/support/base64.hpp"

namespace orlo::linux_backend {
namespace {

constexpr const char* kDataMember = "base64";

bool writeAll(int descriptor, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

std::string errnoText() {
    return std::strerror(errno);
}

}  // namespace

JsonFilePreferences::JsonFilePreferences(std::filesystem::path file) : file_(std::move(file)) {
    readFile();
}

void JsonFilePreferences::readFile() {
    std::error_code error;
    if (!std::filesystem::exists(file_, error)) return;

    std::ifstream input(file_, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }

    // Keep the unreadable file for the user before anything can overwrite it.
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    auto aside = file_;
    aside += ".unreadable-" + std::to_string(stamp);
    std::filesystem::rename(file_, aside, error);
    if (error) {
        problems_.push_back("Preferences file " + file_.string() +
                            " could not be read and could not be moved aside (" + error.message() +
                            "); starting from the defaults.");
    } else {
        problems_.push_back("Preferences file " + file_.string() +
                            " could not be read; it was kept as " + aside.string() +
                            " and Orlo starts from the defaults.");
    }
}

const nlohmann::json* JsonFilePreferences::find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
}

bool JsonFilePreferences::hasKey(std::string_view key) const {
    return find(key) != nullptr;
}

std::optional<bool> JsonFilePreferences::boolValue(std::string_view key) const {
    const auto* value = find(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> JsonFilePreferences::integerValue(std::string_view key) const {
    const auto* value = find(key);
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

std::optional<std::string> JsonFilePreferences::stringValue(std::string_view key) const {
    const auto* value = find(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::vector<std::uint8_t>> JsonFilePreferences::dataValue(
    std::string_view key) const {
    const auto* value = find(key);
    if (!value || !value->is_object()) return std::nullopt;
    const auto member = value->find(kDataMember);
    if (member == value->end() || !member->is_string()) return std::nullopt;
    return base64Decode(member->get<std::string>());
}

void JsonFilePreferences::setBool(std::string_view key, bool value) {
    values_[std::string(key)] = value;
}

void JsonFilePreferences::setInteger(std::string_view key, std::int64_t value) {
    values_[std::string(key)] = value;
}

void JsonFilePreferences::setString(std::string_view key, std::string_view value) {
    values_[std::string(key)] = std::string(value);
}

void JsonFilePreferences::setData(std::string_view key, const std::vector<std::uint8_t>& value) {
    values_[std::string(key)] = {{kDataMember, base64Encode(value)}};
}

void JsonFilePreferences::commit() {
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);

    // Replace by rename so that a crash or a full disk leaves the previous file whole.
    auto temporary = file_;
    temporary += ".tmp";
    const int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        problems_.push_back("Could not write preferences to " + temporary.string() + ": " +
                            errnoText());
        return;
    }
    const bool written = writeAll(descriptor, values_.dump(2) + "\n") && ::fsync(descriptor) == 0;
    ::close(descriptor);
    if (!written || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
    }
}

}  // namespace orlo::linux_backend
