#pragma once

#include <vector>

#include "platform/system_sounds.hpp"

namespace orlo::fakes {

// Keeps every sound asked for, in order.
class RecordingSystemSounds final : public SystemSounds {
  public:
    void play(SystemSound sound) override { played.push_back(sound); }
    std::vector<SystemSound> played;
};

}  // namespace orlo::fakes
