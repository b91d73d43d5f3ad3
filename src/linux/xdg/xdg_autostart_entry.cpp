/*
 * Switches launch at login on and off by writing or deleting one desktop entry. install copies the
 * template line by line, swaps in an Exec value built by desktopEntryExec and hands the finished
 * text to the file writer; remove deletes the entry, and installed only asks whether it is there.
 * Operations that can fail return the reason as text, and nothing on success.
 */
#include "linux/xdg/xdg_autostart_entry.hpp"

#include <fstream>
#include <sstream>

#include "core/support/utf8.hpp"
#include "linux/resources/resource_folder.hpp"
#include "linux/xdg/xdg_directories.hpp"

namespace orlo::linux_backend {

// Escapes in two passes, quoting first. For /a$b% the first gives "/a\$b%%" and the second
// "/a\\$b%%"; a single backslash in the path ends up as four.
std::optional<std::string> desktopEntryExec(const std::filesystem::path& program) {
    const std::string path = program.string();
    if (!isValidUtf8(path)) return std::nullopt;
    // Quoted whatever it holds, which the rules allow for any argument: inside the quotes
    // only " ` $ and \ take a backslash. % starts a field code anywhere, so it is doubled.
    std::string quoted = "\"";
    for (const char c : path) {
        // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
        // negative there and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    // The string escapes of every value apply before the quoting: each backslash is doubled.
    std::string value;
    for (const char c : quoted) {
        value += c;
        if (c == '\\') value += '\\';
    }
    return value;
}

XdgAutostartEntry::XdgAutostartEntry(FileWriter& writer, std::filesystem::path folder,
                                     std::optional<std::filesystem::path> templateFile,
                                     std::filesystem::path program)
    : writer_(writer),
      folder_(std::move(folder)),
      template_(std::move(templateFile)),
      program_(std::move(program)) {}

std::filesystem::path XdgAutostartEntry::defaultFolder() {
    return XdgDirectories::configHome() / "autostart";
}

std::filesystem::path XdgAutostartEntry::runningOrlo() {
    return orloCommand();
}

std::optional<std::string> XdgAutostartEntry::prepareFolder() {
    std::error_code error;
    // symlink_status does not follow links, so even a link whose target is missing counts as
    // present and is left alone.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder_, error)))
        return std::nullopt;
    // A fresh account may not have its configuration folder yet either.
    std::filesystem::create_directories(folder_, error);
    if (error) return folder_.string() + ": " + error.message();
    return std::nullopt;
}

bool XdgAutostartEntry::installed() {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(entry(), error));
}

// Everything is checked and assembled in memory before the writer is called, so a missing
// template, an unusable path or a template without Exec leaves an existing entry untouched.
std::optional<std::string> XdgAutostartEntry::install() {
    if (!template_) return std::string("Orlo's resources have no ") + kAutostartEntryName;
    std::ifstream in(*template_);
    if (!in) return "cannot read " + template_->string();
    if (program_.empty() || !program_.is_absolute())
        return std::string("cannot find the orlo program");
    const auto exec = desktopEntryExec(program_);
    if (!exec) return "the program's path " + program_.string() + " cannot go in a desktop entry";

    std::ostringstream entryText;
    std::string line;
    bool execWritten = false;
    while (std::getline(in, line)) {
        // Matches only at the start of the line, so TryExec= is copied unchanged. With the program
        // /opt/orlo, the line becomes Exec="/opt/orlo".
        if (line.rfind("Exec=", 0) == 0) {
            line = "Exec=" + *exec;
            execWritten = true;
        }
        entryText << line << '\n';
    }
    if (!execWritten) return template_->string() + " has no Exec line";
    if (auto problem = writer_.writeText(entry(), entryText.str()))
        return entry().string() + ": " + *problem;
    return std::nullopt;
}

std::optional<std::string> XdgAutostartEntry::remove() {
    std::error_code error;
    // Removing an entry that does not exist sets no error, so it counts as success.
    std::filesystem::remove(entry(), error);
    if (error) return entry().string() + ": " + error.message();
    return std::nullopt;
}

}  // namespace orlo::linux_backend
