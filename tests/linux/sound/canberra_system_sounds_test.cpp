/*
 * Plays the theme sounds through the session's sound server and expects a hand-over result of 0,
 * then repeats with a server address that leads nowhere and expects a nonzero one.
 */
#include "linux/sound/canberra_system_sounds.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orlo::linux_backend {
namespace {

// Inside the test session PulseAudio plays into a null sink, with the freedesktop theme.
TEST(CanberraSystemSounds, PlaysTheThemeSoundsOnTheSoundServer) {
    CanberraSystemSounds sounds;
    for (const SystemSound sound : {SystemSound::pop, SystemSound::blow, SystemSound::shutter}) {
        sounds.play(sound);
        EXPECT_EQ(sounds.waitUntilHandedOver(), 0) << CanberraSystemSounds::eventId(sound);
    }
}

TEST(CanberraSystemSounds, WithoutASoundServerItStaysSilent) {
    const char* server = std::getenv("PULSE_SERVER");
    // Copied before setenv, which may invalidate what getenv returned; afterwards the old pointer
    // serves as a mere flag for whether the variable was set.
    const std::string saved = server ? server : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/orlo-no-sound", 1);
    {
        CanberraSystemSounds sounds;
        sounds.play(SystemSound::pop);
        sounds.play(SystemSound::pop);
        sounds.play(SystemSound::pop);
        EXPECT_NE(sounds.waitUntilHandedOver(), 0);
    }
    if (server)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace orlo::linux_backend
