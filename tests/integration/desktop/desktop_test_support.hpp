#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include "linux/support/child_process.hpp"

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

// Listens to what a screen reader is told of this program (announcements.py), from its
// construction on.
class Announcements {
  public:
    Announcements()
        : listener_("/usr/bin/python3",
                    {ORLO_ANNOUNCEMENTS, QCoreApplication::applicationName().toStdString(), "60"}) {
        listening_ =
            pumpUntil([&] { return output().contains("listening"); }, std::chrono::seconds(20));
        // The accessibility bridge learns of a new listener only after a while.
        pumpFor(std::chrono::milliseconds(1500));
    }
    Announcements(const Announcements&) = delete;
    Announcements& operator=(const Announcements&) = delete;

    bool listening() const { return listening_; }
    QStringList lines() {
        QStringList all = output().split('\n', Qt::SkipEmptyParts);
        all.removeAll("listening");
        return all;
    }

  private:
    QString output() {
        text_ += QString::fromStdString(listener_.takeOutput());
        return text_;
    }
    ChildProcess listener_;
    QString text_;
    bool listening_ = false;
};

// Runs the Python script with the arguments while this event loop keeps answering the
// accessibility bridge; its output lines (or its errors when it printed nothing).
inline QStringList runReader(const QString& script, const QStringList& arguments) {
    std::vector<std::string> argv{script.toStdString()};
    for (const QString& argument : arguments) argv.push_back(argument.toStdString());
    ChildProcess reader("/usr/bin/python3", argv);
    pumpUntil([&] { return !reader.running(); }, std::chrono::seconds(20));
    QStringList lines = QString::fromStdString(reader.takeOutput()).split('\n');
    if (lines.size() < 2) lines << QString::fromStdString(reader.takeErrors());
    return lines;
}

}  // namespace orlo::testing

// Skips the test when no X11 application runs (no display).
#define ORLO_REQUIRE_X11()                                                                  \
    do {                                                                                    \
        if (!qGuiApp || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X11"; \
    } while (0)
