#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo {

// The user's typed preferences store. Reads answer nothing when the key is absent or holds
// a value of another type; writes stay in memory until commit.
class Preferences {
  public:
    virtual ~Preferences() = default;
    Preferences() = default;
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // True when the store holds any value under the key.
    virtual bool hasKey(std::string_view key) const = 0;
    // The boolean stored under the key.
    virtual std::optional<bool> boolValue(std::string_view key) const = 0;
    // The integer stored under the key.
    virtual std::optional<std::int64_t> integerValue(std::string_view key) const = 0;
    // The string stored under the key.
    virtual std::optional<std::string> stringValue(std::string_view key) const = 0;
    // The byte data stored under the key.
    virtual std::optional<std::vector<std::uint8_t>> dataValue(std::string_view key) const = 0;

    // Stores a boolean under the key, replacing any value of any type.
    virtual void setBool(std::string_view key, bool value) = 0;
    // Stores an integer under the key, replacing any value of any type.
    virtual void setInteger(std::string_view key, std::int64_t value) = 0;
    // Stores a string under the key, replacing any value of any type.
    virtual void setString(std::string_view key, std::string_view value) = 0;
    // Stores byte data under the key, replacing any value of any type.
    virtual void setData(std::string_view key, const std::vector<std::uint8_t>& value) = 0;

    // Writes the values to durable storage so that the previous state survives any failure.
    virtual void commit() = 0;

    // Hands each problem with the stored values to `report` as a plain sentence, on the thread
    // that met it: those met so far at once, later ones as they happen; a failing save once
    // for each kind of failure until a save succeeds. An empty function keeps them for later.
    virtual void reportProblemsTo(std::function<void(const std::string&)> report) = 0;
};

}  // namespace orlo
