#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/orlo.hpp"
#include "fakes/fake_platform.hpp"
#include "support/ai_test_rig.hpp"

namespace orlo::testing_support {

// The real application object on the fake desktop, started and driven through its default
// shortcuts: a front window "Notes" of "Gedit" that reads "Hello" and holds one box.
struct OrloWorld {
    fakes::FakePlatform platform;
    Orlo orlo{platform};

    // Out of line, like the platform's, so each test file does not compile them again.
    OrloWorld();
    ~OrloWorld();

    // Start-up and whatever it left for the main thread and the keyring.
    void start() {
        orlo.start();
        platform.settle();
    }
    // Presses the command's key as the user would; false when Orlo does not hold it now.
    bool press(std::string_view name) {
        for (const Shortcut& shortcut : orlo.shortcuts().shortcuts()) {
            if (shortcut.name == name) return platform.keys.press(shortcut.key, shortcut.modifiers);
        }
        return false;
    }
    // Presses and lets everything it started finish.
    bool pressAndSettle(std::string_view name) {
        const bool held = press(name);
        platform.settle();
        return held;
    }
    std::string lastHeard() const {
        const auto heard = platform.heard();
        return heard.empty() ? "" : heard.back();
    }
    std::size_t timesHeard(std::string_view text) const {
        const auto heard = platform.heard();
        return static_cast<std::size_t>(std::count(heard.begin(), heard.end(), text));
    }
};

}  // namespace orlo::testing_support
