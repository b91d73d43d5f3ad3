#pragma once

#include <optional>
#include <string>

#include "platform/login_launch.hpp"

namespace orlo::fakes {

// The login entry and its folder as two flags; each operation fails with the reason the test
// sets for it.
class FakeLoginLaunch final : public LoginLaunch {
  public:
    std::optional<std::string> prepareFolder() override {
        if (folderFailure) return folderFailure;
        folderPresent = true;
        return std::nullopt;
    }
    bool installed() override { return entryPresent; }
    std::optional<std::string> install() override {
        ++installs;
        if (installFailure) return installFailure;
        entryPresent = true;
        return std::nullopt;
    }
    std::optional<std::string> remove() override {
        ++removals;
        if (removeFailure) return removeFailure;
        entryPresent = false;
        return std::nullopt;
    }

    bool folderPresent = false;
    bool entryPresent = false;
    int installs = 0;
    int removals = 0;
    std::optional<std::string> folderFailure;
    std::optional<std::string> installFailure;
    std::optional<std::string> removeFailure;
};

}  // namespace orlo::fakes
