// Runs the desktop tests inside one QApplication; without a display the tests skip themselves.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) application = std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
