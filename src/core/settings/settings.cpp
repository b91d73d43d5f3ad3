/*
 * Moves the settings between memory and the preferences by walking two tables that pair a key with
 * a member pointer. The tables differ in two ways: the first switches booleans off and sets the
 * engine to 0 when a key is missing, and is written in full on each save. The second keeps the
 * field's value when a key is missing, and is written only where the value has left its default or
 * the key is already stored.
 */
#include "core/settings/settings.hpp"

#include <array>
#include <string_view>
#include <variant>

#include "core/support/utf8.hpp"

namespace orlo {
namespace {

using Field = std::variant<bool Settings::*, int Settings::*, std::string Settings::*>;

// The type held in the variant decides how the value is read and written. The int case is checked
// as an engine number, so another int setting would need its own check.
struct PersistedSetting {
    std::string_view key;
    Field field;
};

// The persisted settings in the order they are read. When a key is absent a boolean reads
// as off, the engine as 0, and a text keeps its value.
const std::array<PersistedSetting, 12> kPersisted = {{
    {"positionReset", &Settings::positionReset},
    {"positionalAudio", &Settings::positionalAudio},
    {"launchOnBoot", &Settings::launchOnBoot},
    {"autoScan", &Settings::autoScan},
    {"detectObject", &Settings::detectObject},
    {"engine", &Settings::engine},
    {"useLastPrompt", &Settings::useLastPrompt},
    {"targetWindow", &Settings::targetWindow},
    {"preRelease", &Settings::preRelease},
    {"camera", &Settings::camera},
    {"prompt", &Settings::prompt},
    {"systemPrompt", &Settings::systemPrompt},
}};

// Later additions: a missing key keeps the field's value, like the texts above.
struct Addition {
    std::string_view key;
    Field field;
    // Null for the boolean row, which save tests by the flag alone; a text row needs one, since
    // save compares the text with it.
    const char* textDefault = nullptr;  // the text field's value when the key is absent
};

const std::array<Addition, 6> kAdditions = {{
    {kOpenAIEndpointKey, &Settings::openAIEndpoint, kDefaultOpenAIEndpoint},
    {kOpenAIModelKey, &Settings::openAIModel, kDefaultOpenAIModel},
    {kOllamaAddressKey, &Settings::ollamaAddress, kDefaultOllamaAddress},
    {kLlamaCppAddressKey, &Settings::llamaCppAddress, kDefaultLlamaCppAddress},
    {kSpeakWhileAnsweringKey, &Settings::speakWhileAnswering},
    {kUpdateFeedKey, &Settings::updateFeed, kDefaultUpdateFeed},
}};

// Matches the values of Engine: a new engine must widen the range, or load turns its stored number
// into 0.
bool isValidEngine(std::int64_t value) {
    return value >= 0 && value <= 2;
}

}  // namespace

Settings::Settings(Preferences& preferences, Logger& logger)
    : preferences_(preferences), logger_(logger) {}

void Settings::load() {
    auto reportWrongType = [this](std::string_view key, std::string_view expected) {
        logger_.log("Ignoring stored value of " + std::string(key) + ": not " +
                    std::string(expected) + ".");
    };
    for (const PersistedSetting& setting : kPersisted) {
        const bool present = preferences_.hasKey(setting.key);
        if (auto flag = std::get_if<bool Settings::*>(&setting.field)) {
            const auto value = preferences_.boolValue(setting.key);
            if (present && !value) reportWrongType(setting.key, "a boolean");
            // flag points to a pointer to member: the inner star yields the member pointer and ->*
            // applies it to this object. An absent key gives false even for fields that start as
            // true, such as positionReset.
            this->** flag = value.value_or(false);
        } else if (auto number = std::get_if<int Settings::*>(&setting.field)) {
            const auto value = preferences_.integerValue(setting.key);
            if (present && !value) reportWrongType(setting.key, "an integer");
            if (value && !isValidEngine(*value)) {
                logger_.log("Stored engine " + std::to_string(*value) +
                            " is not 0, 1 or 2; using 0.");
            }
            // Checked at 64 bits before the cast, so a large stored number cannot wrap into a
            // valid engine. Absent, mistyped and out-of-range values such as 3 all give 0, the gpt
            // engine.
            this->** number = value && isValidEngine(*value) ? static_cast<int>(*value) : 0;
        } else if (auto text = std::get_if<std::string Settings::*>(&setting.field)) {
            const auto value = preferences_.stringValue(setting.key);
            if (present && !value) reportWrongType(setting.key, "a string");
            if (value) this->** text = *value;
        }
    }
    for (const Addition& addition : kAdditions) {
        const bool present = preferences_.hasKey(addition.key);
        if (auto flag = std::get_if<bool Settings::*>(&addition.field)) {
            const auto value = preferences_.boolValue(addition.key);
            if (present && !value) reportWrongType(addition.key, "a boolean");
            if (value) this->** flag = *value;
        } else if (auto text = std::get_if<std::string Settings::*>(&addition.field)) {
            const auto value = preferences_.stringValue(addition.key);
            if (present && !value) reportWrongType(addition.key, "a string");
            if (value) this->** text = *value;
        }
    }
}

void Settings::save() {
    // Written without a condition, so after any save launchOnBoot has a key and
    // LaunchAtLogin::setUp no longer takes the start for the first one.
    for (const PersistedSetting& setting : kPersisted) {
        if (auto flag = std::get_if<bool Settings::*>(&setting.field)) {
            preferences_.setBool(setting.key, this->**flag);
        } else if (auto number = std::get_if<int Settings::*>(&setting.field)) {
            preferences_.setInteger(setting.key, this->**number);
        } else if (auto text = std::get_if<std::string Settings::*>(&setting.field)) {
            preferences_.setString(setting.key, this->**text);
        }
    }
    for (const Addition& addition : kAdditions) {
        if (auto flag = std::get_if<bool Settings::*>(&addition.field)) {
            // Off is written only over a key that is there: a flag switched on and later off must
            // be stored as false, or the old true would come back.
            if (this->**flag || preferences_.hasKey(addition.key)) {
                preferences_.setBool(addition.key, this->**flag);
            }
        } else if (auto text = std::get_if<std::string Settings::*>(&addition.field)) {
            if (this->**text != addition.textDefault || preferences_.hasKey(addition.key)) {
                preferences_.setString(addition.key, this->**text);
            }
        }
    }
    preferences_.commit();
}

}  // namespace orlo
