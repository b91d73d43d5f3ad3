/*
 * Fills the fake desktop when the fixture is built, before Orlo is started, so a test can still
 * change the window, preferences or keyring entry that the start will find.
 */
#include "core/app/orlo_world.hpp"

namespace orlo::testing_support {

OrloWorld::OrloWorld() {
    platform.windowSystem.showWindow("Gedit", 7, "Notes", {0, 0, 640, 480});
    platform.textRecognizer.add("Hello", {0.1, 0.8, 0.2, 0.1});
    platform.rectangleDetector.result = std::vector<Rect>{{0.7, 0.1, 0.1, 0.1}};
    platform.prefs.setBool("detectObject", true);
    platform.prefs.setBool("useLastPrompt", true);
    platform.prefs.setInteger("engine", static_cast<int>(Engine::gpt));
    platform.keyringItems.secrets[kApiKeyAccount] = {'s', 'k', '-', 'k', 'e', 'y'};
}

OrloWorld::~OrloWorld() = default;

}  // namespace orlo::testing_support
