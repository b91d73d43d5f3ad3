#pragma once

#include "core/feedback/speech_output.hpp"
#include "core/settings/settings.hpp"
#include "core/support/logger.hpp"
#include "platform/login_launch.hpp"

namespace orlo {

inline constexpr const char* kLaunchFolderFailed =
    "Could not make the folder for Launch on Login: ";
inline constexpr const char* kLaunchInstallFailed = "Could not turn on Launch on Login: ";
inline constexpr const char* kLaunchRemoveFailed = "Could not turn off Launch on Login: ";

// "Launch on Login": the `launchOnBoot` setting and the desktop's login entry, which belong
// together. Main thread only.
class LaunchAtLogin {
  public:
    LaunchAtLogin(Settings& settings, const Preferences& preferences, LoginLaunch& entry,
                  Logger& logger, SpeechOutput& speech)
        : settings_(settings),
          preferences_(preferences),
          entry_(entry),
          logger_(logger),
          speech_(speech) {}

    // The start-up step, at every start, with the settings loaded: on the first start (the
    // setting never stored) without an entry, puts the entry in place and turns the setting
    // on. A setting the user turned off stays off: its entry is not put back. Failures are
    // only logged: they would be said at every start.
    void setUp();
    // After the menu's toggle has stored the setting: puts the entry in place or takes it
    // away to match. A failure is said and logged, and the setting goes back to match the
    // entry.
    void follow();

  private:
    Settings& settings_;
    const Preferences& preferences_;
    LoginLaunch& entry_;
    Logger& logger_;
    SpeechOutput& speech_;
};

}  // namespace orlo
