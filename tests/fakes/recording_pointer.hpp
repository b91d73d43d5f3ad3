#pragma once

#include <vector>

#include "platform/pointer.hpp"

namespace orlo::fakes {

// Keeps every point the pointer was sent to.
class RecordingPointer final : public Pointer {
  public:
    void warp(Point screenPoint) override { warps.push_back(screenPoint); }
    std::vector<Point> warps;
};

}  // namespace orlo::fakes
