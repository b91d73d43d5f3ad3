/*
 * Works out a speech voice from Orca's settings file and keeps it until the file changes. voice()
 * compares the file's time and size with those of the last reading and parses only when they
 * differ. The parsing looks up each key in the active profile first and in the general settings
 * second, then converts Orca's scales to the ranges of SpeechVoice. Values that are missing or of
 * the wrong type are skipped one by one; only a file without usable general settings yields no
 * voice at all.
 */
#include "linux/speech/orca_voice_settings.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace orlo::linux_backend {

namespace {

constexpr const char* kProblemPrefix =
    "Orca's voice settings not used, speaking with the "
    "default voice: ";
// Orca's name for "whatever speech-dispatcher is configured to use".
constexpr const char* kDefaultServerId = "default";

using Json = nlohmann::json;

// The pointer leads into the object passed in, so the parsed document must outlive it. JSON null
// counts as absent, which lets a null in the profile fall back to the general settings.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::optional<double> number(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::string text(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The profile that Orca starts with: its settings override the general ones key by key.
const Json* activeProfile(const Json& settings, const Json& general) {
    const Json* profiles = member(settings, "profiles");
    if (!profiles) return nullptr;
    for (const char* key : {"startingProfile", "activeProfile"}) {
        const Json* chosen = member(general, key);
        // The value is a pair whose second element is the key under "profiles": ["Work", "work"]
        // selects "work". If that profile does not exist the result is null, not the default
        // profile.
        if (chosen && chosen->is_array() && chosen->size() == 2 && (*chosen)[1].is_string())
            return member(*profiles, (*chosen)[1].get<std::string>().c_str());
    }
    return member(*profiles, "default");
}

// The key from the profile when it has it, else from the general settings.
const Json* setting(const Json* profile, const Json& general, const char* key) {
    // A key is replaced as a whole: a profile with its own "voices" hides the general "voices"
    // completely, and nothing is merged inside it.
    if (profile) {
        if (const Json* value = member(*profile, key)) return value;
    }
    return member(general, key);
}

}  // namespace

std::optional<SpeechVoice> voiceFromOrcaSettings(std::string_view json, std::string* problem) {
    // With exceptions turned off, a syntax error gives a discarded value, which is tested next.
    const Json settings = Json::parse(json, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) {
        if (problem) *problem = "the file is not JSON";
        return std::nullopt;
    }
    const Json* general = member(settings, "general");
    if (!general || !general->is_object()) {
        if (problem) *problem = "the file has no general settings";
        return std::nullopt;
    }
    const Json* profile = activeProfile(settings, *general);
    SpeechVoice voice;
    if (const Json* server = setting(profile, *general, "speechServerInfo");
        server && server->is_array() && server->size() == 2 && (*server)[1].is_string()) {
        const auto id = (*server)[1].get<std::string>();
        // "default" names no module, so outputModule keeps its initial value.
        if (id != kDefaultServerId) voice.outputModule = id;
    }
    const Json* voices = setting(profile, *general, "voices");
    const Json* defaultVoice = voices ? member(*voices, "default") : nullptr;
    // Without a default voice the result still carries the output module found above.
    if (!defaultVoice || !defaultVoice->is_object()) return voice;

    // Orca's conversions, truncating like Python's int().
    if (const auto rate = number(*defaultVoice, "rate"))
        voice.rate = static_cast<int>(2 * std::clamp(*rate, 0.0, 99.0) - 98);
    // Pitch 0 to 9 maps to -90 to 90, so 5 gives 10.
    if (const auto pitch = number(*defaultVoice, "average-pitch"))
        voice.pitch = static_cast<int>(20 * std::clamp(*pitch, 0.0, 9.0) - 90);
    // Gain 0 to 9 maps to -35 to 100; a gain of 10 is held at 9 and gives 100.
    if (const auto gain = number(*defaultVoice, "gain"))
        voice.volume = static_cast<int>(15 * std::clamp(*gain, 0.0, 9.0) - 35);
    if (const Json* family = member(*defaultVoice, "family")) {
        const std::string language = text(*family, "lang");
        const std::string dialect = text(*family, "dialect");
        // "en" with "US" gives "en-US"; a dialect without a language is ignored and leaves the
        // language empty.
        voice.language = dialect.empty() || language.empty() ? language : language + "-" + dialect;
        voice.synthesisVoice = text(*family, "name");
    }
    return voice;
}

OrcaVoiceSettings::OrcaVoiceSettings(Logger& logger, std::filesystem::path file)
    : logger_(logger), file_(std::move(file)) {}

std::filesystem::path OrcaVoiceSettings::defaultFile() {
    std::filesystem::path data;
    // A relative XDG_DATA_HOME is ignored, as the XDG specification asks, and HOME is used
    // instead.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME")) {
        data = std::filesystem::path(home) / ".local/share";
    }
    return data / "orca/user-settings.conf";
}

std::optional<SpeechVoice> OrcaVoiceSettings::voice() {
    // The lock covers the reading too, so callers on several threads do not parse the same change
    // twice or see fields that do not belong together.
    std::lock_guard lock(mutex_);
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(file_, error);
    const std::optional<std::filesystem::file_time_type> stamp =
        error ? std::nullopt : std::optional(modified);
    const std::uintmax_t size = error ? 0 : std::filesystem::file_size(file_, error);
    // The size is compared as well because two writes close together can leave the same time
    // stamp. A missing file has no stamp and size 0, which also matches on the next call.
    if (read_ && stamp == modified_ && size == size_) return voice_;

    // The new state is recorded before the outcome is known, so a failure is cached too and logged
    // once per change of the file, not on each call.
    read_ = true;
    modified_ = stamp;
    size_ = size;
    voice_.reset();
    std::string problem;
    if (!stamp) {
        problem = "there is no " + file_.string();
    } else {
        std::ifstream in(file_, std::ios::binary);
        const std::string json((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // A file that could not be opened has failbit set without eofbit, so both tests hold.
        if (!in.good() && !in.eof()) {
            problem = file_.string() + " could not be read";
        } else {
            voice_ = voiceFromOrcaSettings(json, &problem);
            if (!voice_) problem = file_.string() + ": " + problem;
        }
    }
    if (!voice_) logger_.log(kProblemPrefix + problem);
    return voice_;
}

}  // namespace orlo::linux_backend
