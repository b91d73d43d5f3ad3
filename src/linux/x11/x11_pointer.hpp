#pragma once

#include "linux/x11/x11_connection.hpp"
#include "platform/pointer.hpp"

namespace orlo::linux_backend {

// The X pointer, warped on the root window; applications see an ordinary motion, no click.
class X11Pointer final : public Pointer {
  public:
    explicit X11Pointer(X11Connection& connection) : x_(connection) {}

    void warp(Point screenPoint) override;

  private:
    X11Connection& x_;
};

}  // namespace orlo::linux_backend
