#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace orlo::testing {

// Processes Qt events until the condition holds or the time is up; answers the condition.
inline bool pumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Processes Qt events for a while, for checks that something does not happen.
inline void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, time);
}

// Runs xdotool with the arguments; true when it succeeded.
inline bool xdotool(const std::string& arguments) {
    return std::system(("timeout 10 xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace orlo::testing

// Skips the test when no X11 application runs (no display).
#define ORLO_REQUIRE_X11()                                                                  \
    do {                                                                                    \
        if (!qGuiApp || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X11"; \
    } while (0)
