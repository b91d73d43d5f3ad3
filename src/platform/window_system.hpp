#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/support/geometry.hpp"

namespace orlo {

// A top-level window as the window system names it (an X window id, for example).
using WindowId = std::uint64_t;

// The application the user is working in, as the window system sees it.
struct Application {
    std::string name;  // what the user calls it, never empty
    std::optional<std::int64_t> processId;
    WindowId activeWindow = 0;  // the window that has the focus
};

// Why an attribute of a window could not be read; the values are the accessibility error
// codes the messages were first written for.
enum class AttributeError : int {
    none = 0,
    noValue = -25212,
    notImplemented = -25208,
    attributeUnsupported = -25205,
    cannotComplete = -25204,
    invalidElement = -25202,
    illegalArgument = -25201,
    unknown = -1,
};

// An attribute's text, or why there is none.
struct AttributeValue {
    std::string text;  // UTF-8; meaningful only without an error
    AttributeError error = AttributeError::none;
};

// The desktop's windows as a screen reader user's tool needs them: which application is in
// front, its windows, their titles and where they lie on the screen.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    WindowSystem() = default;
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // Whether Orlo may read other applications' windows, asking the user for access when not.
    virtual bool isTrusted() = 0;
    // The application that has the focus, or nothing when none has or it has no name.
    virtual std::optional<Application> frontmostApplication() = 0;
    // The application's windows in a stable order, its active window first; empty when they
    // cannot be read.
    virtual std::vector<WindowId> windows(const Application& application) = 0;
    // The window's title, or the error that kept it from being read.
    virtual AttributeValue title(WindowId window) = 0;
    // The window's rectangle with its frame in screen points (origin top left, y down), or
    // nothing when its position or size cannot be read.
    virtual std::optional<Rect> frame(WindowId window) = 0;
};

}  // namespace orlo
