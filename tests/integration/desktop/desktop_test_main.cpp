// Runs the desktop tests inside one QApplication; without a display the tests skip themselves.
// With --session-copy the program stands in for a running copy of Orlo in the session tests.

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linux/desktop/session_instance.hpp"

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
    // --session-copy RECORD [--x] [TRUSTED_UID]: owns the session's name until asked to quit,
    // and appends every file handed to it to RECORD; with --x it is a client of its X display.
    if (argc > 2 && std::strcmp(argv[1], "--session-copy") == 0) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the tests read the log while it runs
        bool x = false;
        std::optional<uid_t> trusted;
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--x") == 0)
                x = true;
            else
                trusted = static_cast<uid_t>(std::stoul(argv[i]));
        }
        std::unique_ptr<QCoreApplication> application =
            x ? std::make_unique<QGuiApplication>(argc, argv)
              : std::make_unique<QCoreApplication>(argc, argv);
        PrintingLogger logger;
        orlo::linux_backend::SessionInstance::Options options;
        options.trustedUser = trusted;
        const std::string record = argv[2];
        orlo::linux_backend::SessionInstance instance(
            logger, [&] { application->quit(); },
            [&](const std::filesystem::path& file) {
                std::ofstream(record, std::ios::app) << file.string() << '\n';
            },
            options);
        // A copy the test forgot ends by itself, with a status the tests never expect.
        QTimer::singleShot(std::chrono::seconds(60), [&] { application->exit(9); });
        return application->exec();
    }
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) application = std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
