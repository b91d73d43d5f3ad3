#pragma once

#include "platform/secret_store.hpp"

namespace orlo::linux_backend {

// The keyring when none can be reached: keeps nothing, so a key lives in memory for the run.
class UnavailableSecretStore final : public SecretStore {
  public:
    int store(std::string_view, const std::vector<std::uint8_t>&) override { return kUnavailable; }
    std::optional<std::vector<std::uint8_t>> retrieve(std::string_view) override {
        return std::nullopt;
    }

    static constexpr int kUnavailable = -1;
};

}  // namespace orlo::linux_backend
