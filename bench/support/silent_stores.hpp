#pragma once

#include "platform/preferences.hpp"
#include "platform/secret_store.hpp"

namespace orlo::bench {

// Preferences that hold nothing and keep nothing, so that settings cost no file work.
struct NoPreferences final : Preferences {
    bool hasKey(std::string_view) const override { return false; }
    std::optional<bool> boolValue(std::string_view) const override { return {}; }
    std::optional<std::int64_t> integerValue(std::string_view) const override { return {}; }
    std::optional<std::string> stringValue(std::string_view) const override { return {}; }
    std::optional<std::vector<std::uint8_t>> dataValue(std::string_view) const override {
        return {};
    }
    void setBool(std::string_view, bool) override {}
    void setInteger(std::string_view, std::int64_t) override {}
    void setString(std::string_view, std::string_view) override {}
    void setData(std::string_view, const std::vector<std::uint8_t>&) override {}
    void commit() override {}
};

// A keyring that refuses every request.
struct NoSecrets final : SecretStore {
    int store(std::string_view, const std::vector<std::uint8_t>&) override { return -1; }
    std::optional<std::vector<std::uint8_t>> retrieve(std::string_view) override { return {}; }
};

}  // namespace orlo::bench
