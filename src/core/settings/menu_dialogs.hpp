#pragma once

#include <string>

#include "core/feedback/player.hpp"
#include "core/settings/settings.hpp"
#include "core/support/logger.hpp"
#include "platform/cameras.hpp"
#include "platform/dialogs.hpp"

namespace orlo {

inline constexpr const char* kSoundOutputMessage = "Sound Output";
inline constexpr const char* kSoundOutputInformative =
    "Choose an Output for positional audio feedback.";
inline constexpr const char* kAboutTitle = "About Orlo";
inline constexpr const char* kCameraMessage = "Camera";
inline constexpr const char* kCameraInformative = "Choose a camera for Orlo to use.";

// The About text: the letter v and the version, with no blank.
std::string aboutVersionText();

// "Sound Output...": one button per output device of the tone player; the chosen one becomes
// the player's output for this run (the player is stopped and started on it, also when it
// is the current one). Escape or an answer outside the list changes nothing.
void chooseSoundOutput(Dialogs& dialogs, Player& player);

// "Choose Camera...": one button per attached camera, in the platform's order; the chosen
// one's name becomes the `camera` setting. With fewer than two cameras there is nothing to
// choose and nothing is shown.
void chooseCamera(Dialogs& dialogs, Cameras& cameras, Settings& settings, Logger& logger);

// "About...": Orlo's name and version, until the user closes it.
void showAbout(Dialogs& dialogs);

}  // namespace orlo
