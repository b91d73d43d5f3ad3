#pragma once

#include <string>
#include <vector>

#include "core/shortcuts/navigation_keys.hpp"

namespace orlo::fakes {

// Records registrations as "register" / "unregister" in call order.
class RecordingNavigationKeys final : public NavigationKeys {
  public:
    void registerNavigationShortcuts() override { calls.push_back("register"); }
    void unregisterNavigationShortcuts() override { calls.push_back("unregister"); }
    std::vector<std::string> calls;
};

}  // namespace orlo::fakes
