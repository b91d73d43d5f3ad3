/*
 * Keeps the preferences as one JSON object in memory, read from the file once at construction and
 * written back whole by commit. The getters and setters touch only that object, so a change
 * reaches the disk at the next commit. Problems with reading or saving become sentences, which
 * wait in a queue until reportProblemsTo supplies a receiver.
 */
#include "linux/preferences/json_file_preferences.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/support/base64.hpp"
#include "linux/process/descriptor.hpp"

namespace orlo::linux_backend {
namespace {

// Binary data is an object with this one member, so that it cannot be mistaken for a string
// preference.
constexpr const char* kDataMember = "base64";

// Nothing when the text is no JSON or nests deeper than any file Orlo writes: deeper input
// would take gigabytes once written back indented.
std::optional<nlohmann::json> parseWithDepthLimit(const std::string& text) {
    // Thrown out of the callback to stop the parser at once; returning false would only discard
    // the value and parse on.
    struct TooDeep {};
    const auto limit = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        // The outermost object opens at depth 0, so exactly kMaxDepth nested levels pass and the
        // next one throws.
        if (opens && depth >= JsonFilePreferences::kMaxDepth) throw TooDeep{};
        return true;
    };
    try {
        // The last argument turns parser exceptions off: broken JSON comes back as a discarded
        // value.
        auto parsed = nlohmann::json::parse(text, limit, false);
        if (parsed.is_discarded()) return std::nullopt;
        return parsed;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

// The file a chain of symbolic links ends at, so that a file kept elsewhere (a folder of
// configuration files, say) is updated rather than replaced by a regular file.
std::optional<std::filesystem::path> linkTarget(std::filesystem::path path) {
    // The bound ends a circle of links, which then fails with ELOOP. Failures leave their cause in
    // errno for commit to read.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        // A path that does not exist is no link either, so a link to a missing file gives that
        // file's path and commit can create it.
        if (!std::filesystem::is_symlink(path, error)) return path;
        auto target = std::filesystem::read_symlink(path, error);
        if (error) {
            errno = error.value();
            return std::nullopt;
        }
        // A relative target counts from the link's own folder: /a/p.json pointing to ../b/p.json
        // gives /a/../b/p.json.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// The reason a save failed, in the user's words.
std::string saveFailureReason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EROFS:
            return "the folder is read-only";
        case EACCES:
        case EPERM:
            return "Orlo may not write to its folder";
        default:
            return std::strerror(error);
    }
}

}  // namespace

JsonFilePreferences::JsonFilePreferences(std::filesystem::path file, Access access)
    : file_(std::move(file)), access_(access) {
    readFile();
}

void JsonFilePreferences::readFile() {
    std::error_code error;
    const bool exists = std::filesystem::exists(file_, error);
    if (error) {
        // A folder Orlo may not enter: say so rather than start from silent defaults.
        problem("Preferences file " + file_.string() + " could not be read (" + error.message() +
                "); starting from the defaults.");
        return;
    }
    // A missing file is a normal first start and is not reported.
    if (!exists) return;

    std::ifstream input(file_, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    // A file that cannot be opened gives empty text, which fails to parse and is handled like
    // broken JSON.
    auto parsed = parseWithDepthLimit(text.str());
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
        return;
    }

    if (access_ == Access::readOnly) {
        problem("Preferences file " + file_.string() +
                " could not be read; it was left as it is and the defaults are used.");
        return;
    }
    // Keep the unreadable file for the user before anything can overwrite it.
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Appended to the name itself, so p.json becomes p.json.unreadable- followed by the seconds
    // since 1970.
    auto aside = file_;
    aside += ".unreadable-" + std::to_string(stamp);
    std::filesystem::rename(file_, aside, error);
    if (error) {
        problem("Preferences file " + file_.string() +
                " could not be read and could not be moved aside (" + error.message() +
                "); starting from the defaults.");
    } else {
        problem("Preferences file " + file_.string() + " could not be read; it was kept as " +
                aside.string() + " and Orlo starts from the defaults.");
    }
}

// The constructor already reads the file, before a receiver can be set, so early sentences have to
// wait.
void JsonFilePreferences::problem(std::string sentence) {
    if (report_) {
        report_(sentence);
    } else {
        problems_.push_back(std::move(sentence));
    }
}

void JsonFilePreferences::reportProblemsTo(std::function<void(const std::string&)> report) {
    report_ = std::move(report);
    if (!report_) return;
    // The queue is emptied before the calls, so each waiting sentence is delivered once.
    for (const auto& waiting : std::exchange(problems_, {})) report_(waiting);
}

// The pointer leads into values_ and must not be kept across a setter.
const nlohmann::json* JsonFilePreferences::find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
}

bool JsonFilePreferences::hasKey(std::string_view key) const {
    return find(key) != nullptr;
}

// A value of another type counts as absent, here and in the other getters; nothing is converted,
// so a stored 1 is not true.
std::optional<bool> JsonFilePreferences::boolValue(std::string_view key) const {
    const auto* value = find(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> JsonFilePreferences::integerValue(std::string_view key) const {
    const auto* value = find(key);
    if (!value || !value->is_number_integer()) return std::nullopt;
    // The library calls unsigned numbers integers too. 9223372036854775808 is one more than
    // INT64_MAX and gives nothing instead of wrapping to a negative number.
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
    // The bytes 1 and 2 are stored as {"base64": "AQI="}, the form dataValue looks for.
    values_[std::string(key)] = {{kDataMember, base64Encode(value)}};
}

void JsonFilePreferences::commit() {
    if (access_ == Access::readOnly) return;

    const auto target = linkTarget(file_);
    if (!target) {
        saveFailed(errno, "Preferences could not be saved: " + file_.string() +
                              " is a symbolic link that leads nowhere.");
        return;
    }
    std::error_code error;
    // An error here is not examined, because opening the temporary file then fails and reports the
    // cause.
    std::filesystem::create_directories(target->parent_path(), error);

    // Replace by rename so that a crash or a full disk leaves the previous file whole.
    auto temporary = *target;
    // Beside the target, since rename cannot cross file systems.
    temporary += ".tmp";
    const auto failed = [&] {
        // Read first, before building the sentence can change errno.
        const int cause = errno;
        saveFailed(cause, "Preferences could not be saved to " + target->string() + ": " +
                              saveFailureReason(cause) + ".");
    };
    // Only the user may read the file, and a leftover from an interrupted save is truncated.
    const int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        failed();
        return;
    }
    // The data must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    const bool written = writeAll(descriptor, values_.dump(2) + "\n") && ::fsync(descriptor) == 0;
    // Kept because close may overwrite errno; a failed rename sets its own. The temporary file is
    // removed only after failed() has read the cause.
    const int writeError = errno;
    ::close(descriptor);
    if (!written || ::rename(temporary.c_str(), target->c_str()) != 0) {
        if (!written) errno = writeError;
        failed();
        ::unlink(temporary.c_str());
        return;
    }
    // A success forgets the last failure, so the same one is reported again if it returns later.
    lastSaveError_ = 0;
}

void JsonFilePreferences::saveFailed(int error, const std::string& sentence) {
    // Settings are saved at every change: the same failure is said once, not at each change.
    if (error != 0 && error == lastSaveError_) return;
    lastSaveError_ = error;
    problem(sentence);
}

}  // namespace orlo::linux_backend
