#pragma once

#include <chrono>

#include "platform/secret_store.hpp"

namespace orlo::linux_backend {

// The user's keyring through the freedesktop Secret Service (GNOME Keyring, KWallet) and
// libsecret: one item per "account" attribute in the default collection. Every call gives up
// after the time-out, so a keyring that does not answer cannot hang Orlo; there is never a
// fallback to a plain file.
class SecretServiceStore final : public SecretStore {
  public:
    explicit SecretServiceStore(std::chrono::milliseconds timeout = std::chrono::seconds(10))
        : timeout_(timeout) {}

    int store(std::string_view account, const std::vector<std::uint8_t>& secret) override;
    std::optional<std::vector<std::uint8_t>> retrieve(std::string_view account) override;

    static constexpr int kStoreFailed = -1;  // the keyring refused or is not there
    static constexpr int kTimedOut = -2;     // the keyring did not answer in time

  private:
    std::chrono::milliseconds timeout_;
};

}  // namespace orlo::linux_backend
