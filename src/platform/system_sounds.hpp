#pragma once

namespace orlo {

// The short system sounds Orlo signals with.
enum class SystemSound {
    pop,      // a scan starts
    blow,     // Orlo is ready
    shutter,  // the camera took a photo
};

// Plays system sounds of the desktop's sound theme.
class SystemSounds {
  public:
    virtual ~SystemSounds() = default;
    SystemSounds() = default;
    SystemSounds(const SystemSounds&) = delete;
    SystemSounds& operator=(const SystemSounds&) = delete;

    // Starts the sound and returns at once; a missing sound or audio device stays silent.
    virtual void play(SystemSound sound) = 0;
};

}  // namespace orlo
