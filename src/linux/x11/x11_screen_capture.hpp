#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "linux/x11/x11_connection.hpp"
#include "platform/screen_capture.hpp"

namespace orlo::linux_backend {

// Screen pictures from the X server's root window: through a shared-memory segment
// (MIT-SHM) where the server offers one, else through a plain GetImage request.
class X11ScreenCapture final : public ScreenCapture {
  public:
    explicit X11ScreenCapture(X11Connection& connection);
    ~X11ScreenCapture() override;

    ScreenShot capture(const Rect& area) override;

    // Whether captures go through shared memory (for the benchmarks and tests).
    bool usesSharedMemory() const { return sharedMemory_; }
    // Sends every later capture through GetImage, as on a server without MIT-SHM.
    void disableSharedMemory();

  private:
    // How the server lays out the root window's pixels.
    struct PixelLayout {
        int bitsPerPixel = 0;
        int scanlinePad = 0;
        bool mostSignificantFirst = false;
        std::uint32_t red = 0, green = 0, blue = 0;
    };
    struct Segment;

    std::optional<Image> captureShared(int x, int y, int width, int height);
    std::optional<Image> captureRequest(int x, int y, int width, int height);
    std::optional<Image> convert(const std::uint8_t* data, std::size_t size, int width,
                                 int height) const;
    bool ensureSegment(std::size_t size);

    X11Connection& x_;
    std::optional<PixelLayout> layout_;
    bool sharedMemory_ = false;
    std::unique_ptr<Segment> segment_;
};

}  // namespace orlo::linux_backend
