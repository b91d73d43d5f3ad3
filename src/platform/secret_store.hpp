#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orlo {

// The user's keyring: secrets stored by account name, never in a plain file.
class SecretStore {
  public:
    virtual ~SecretStore() = default;
    SecretStore() = default;
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // Stores the secret under the account, replacing an older one; 0 on success, else an error
    // status.
    virtual int store(std::string_view account, const std::vector<std::uint8_t>& secret) = 0;
    // The secret stored under the account, or nothing when there is none or the keyring fails.
    virtual std::optional<std::vector<std::uint8_t>> retrieve(std::string_view account) = 0;
};

}  // namespace orlo
