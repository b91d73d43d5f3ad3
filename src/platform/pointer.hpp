#pragma once

#include "core/support/geometry.hpp"

namespace orlo {

// The mouse pointer, moved onto what the user is listening to.
class Pointer {
  public:
    virtual ~Pointer() = default;
    Pointer() = default;
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // Puts the pointer on the screen point (origin top left) without any click or motion
    // reaching the applications as user input.
    virtual void warp(Point screenPoint) = 0;
};

}  // namespace orlo
