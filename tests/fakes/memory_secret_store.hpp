/*
 * Holds secrets as bytes in a map by account name, where storing again for an account replaces its
 * earlier secret.
 */
#pragma once

#include <map>
#include <string>

#include "platform/secret_store.hpp"

namespace orlo::fakes {

// A keyring in memory; `failing` makes every call fail like an unreachable keyring.
class MemorySecretStore final : public SecretStore {
  public:
    int store(std::string_view account, const std::vector<std::uint8_t>& secret) override {
        // Returns before the map is touched, so secrets stored earlier can be read again once
        // `failing` is cleared.
        if (failing) return -1;
        secrets[std::string(account)] = secret;
        return 0;
    }
    std::optional<std::vector<std::uint8_t>> retrieve(std::string_view account) override {
        // The same answer as for an unknown account.
        if (failing) return std::nullopt;
        const auto it = secrets.find(std::string(account));
        if (it == secrets.end()) return std::nullopt;
        return it->second;
    }

    std::map<std::string, std::vector<std::uint8_t>> secrets;
    bool failing = false;
};

}  // namespace orlo::fakes
