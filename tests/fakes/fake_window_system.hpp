#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/window_system.hpp"

namespace orlo::fakes {

// A desktop described by the test: the front application, its windows, their titles and
// frames. A window without an entry in `titles` has no title ("no value").
class FakeWindowSystem final : public WindowSystem {
  public:
    bool isTrusted() override {
        ++trustChecks;
        return trusted;
    }
    std::optional<Application> frontmostApplication() override { return application; }
    std::vector<WindowId> windows(const Application&) override { return windowList; }
    AttributeValue title(WindowId window) override {
        const auto it = titles.find(window);
        if (it == titles.end()) return {"", AttributeError::noValue};
        return it->second;
    }
    std::optional<Rect> frame(WindowId window) override {
        const auto it = frames.find(window);
        if (it == frames.end()) return std::nullopt;
        return it->second;
    }

    // One front application with one titled window at the frame.
    void showWindow(std::string appName, WindowId window, std::string windowTitle, Rect where) {
        application = Application{std::move(appName), 42, window};
        windowList = {window};
        titles[window] = AttributeValue{std::move(windowTitle)};
        frames[window] = where;
    }

    bool trusted = true;
    int trustChecks = 0;
    std::optional<Application> application;
    std::vector<WindowId> windowList;
    std::map<WindowId, AttributeValue> titles;
    std::map<WindowId, Rect> frames;
};

}  // namespace orlo::fakes
