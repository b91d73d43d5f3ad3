// Runs the desktop tests inside one QApplication; without a display the tests skip themselves.
// Two extra modes serve the single-instance test as stand-ins for running copies of Orlo.

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "linux/desktop/single_instance.hpp"

namespace {

// Logs to standard output.
class PrintingLogger final : public orlo::Logger {
  public:
    void log(std::string_view message) override {
        std::printf("%.*s\n", static_cast<int>(message.size()), message.data());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--sleep") == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--end-older-copies") == 0) {
        PrintingLogger logger;
        orlo::linux_backend::SingleInstance::endOlderCopies(logger);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) application = std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
