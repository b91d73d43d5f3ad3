/*
 * Keeps preferences in one map from key to variant, so a key has one value of one type at a time:
 * a setter replaces whatever was there, and the typed getters share a template that answers only
 * when the stored type matches. Problems take a separate path: they go to the reporter if one is
 * set, and otherwise wait in order until one is installed. Nothing here locks, so calls from
 * several threads need outside ordering.
 */
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/preferences.hpp"

namespace orlo::fakes {

// A preferences store in memory that counts commits and can fail its saves.
class MemoryPreferences final : public Preferences {
  public:
    using Value = std::variant<bool, std::int64_t, std::string, std::vector<std::uint8_t>>;

    bool hasKey(std::string_view key) const override { return values.count(std::string(key)) > 0; }
    std::optional<bool> boolValue(std::string_view key) const override { return get<bool>(key); }
    std::optional<std::int64_t> integerValue(std::string_view key) const override {
        return get<std::int64_t>(key);
    }
    std::optional<std::string> stringValue(std::string_view key) const override {
        return get<std::string>(key);
    }
    std::optional<std::vector<std::uint8_t>> dataValue(std::string_view key) const override {
        return get<std::vector<std::uint8_t>>(key);
    }
    void setBool(std::string_view key, bool value) override { values[std::string(key)] = value; }
    void setInteger(std::string_view key, std::int64_t value) override {
        values[std::string(key)] = value;
    }
    void setString(std::string_view key, std::string_view value) override {
        values[std::string(key)] = std::string(value);
    }
    void setData(std::string_view key, const std::vector<std::uint8_t>& value) override {
        values[std::string(key)] = value;
    }
    // Values are readable as soon as they are set, so a commit that reports failingSave still
    // counts and leaves them in place.
    void commit() override {
        ++commits;
        if (!failingSave.empty()) problem(failingSave);
    }
    void reportProblemsTo(std::function<void(const std::string&)> report) override {
        report_ = std::move(report);
        // An empty function removes the reporter, and the waiting problems are kept for the next
        // one.
        if (!report_) return;
        // The exchange empties waiting_ before the first report, so each problem is delivered once
        // and the loop walks a list that no later call can change.
        for (const auto& waiting : std::exchange(waiting_, {})) report_(waiting);
    }
    // A problem of the store, reported as the real store reports its own.
    void problem(const std::string& sentence) {
        if (report_) {
            report_(sentence);
        } else {
            waiting_.push_back(sentence);
        }
    }

    std::map<std::string, Value, std::less<>> values;
    int commits = 0;
    std::string failingSave;  // when set, every commit reports it

  private:
    template <typename T>
    std::optional<T> get(std::string_view key) const {
        const auto it = values.find(key);
        // A value of another type reads as absent: after setInteger("size", 3), hasKey("size") is
        // true but boolValue("size") is nullopt.
        if (it == values.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
        return std::get<T>(it->second);
    }

    std::function<void(const std::string&)> report_;
    std::vector<std::string> waiting_;
};

}  // namespace orlo::fakes
