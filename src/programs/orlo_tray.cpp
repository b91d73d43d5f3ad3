// The desktop application: the Linux platform and the platform-free application object.
// Started through the `orlo` command.

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/app/orlo.hpp"
#include "core/support/file_logger.hpp"
#include "linux/desktop/session_instance.hpp"
#include "linux/platform/linux_platform.hpp"

namespace {

constexpr const char* kNoDisplay =
    "Orlo needs an X11 desktop: no X display could be opened (is DISPLAY set?).\n"
    "To try recognition without a desktop: orlo scan IMAGE\n";
// Screen readers name Orlo's dialogs by this, whatever the program file is called.
constexpr const char* kApplicationName = "Orlo";
constexpr int kNoDisplayStatus = 3;  // scripts/run.sh falls back to a scan of the sample

// Qt ends the process when it cannot open its display; asked first, the user gets a reason.
bool x11DisplayOpens() {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    const bool opens = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return opens;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Orlo %s\n", orlo::kVersion);
        return 0;
    }
    if (!x11DisplayOpens()) {
        std::fputs(kNoDisplay, stderr);
        return kNoDisplayStatus;
    }
    const char* fileToOpen = argc > 1 ? argv[1] : nullptr;
    // `orlo FILE` while Orlo runs in this session: that copy describes it, keeping its state.
    if (fileToOpen) {
        orlo::FileLogger console(std::nullopt, [] { return false; });
        if (orlo::linux_backend::SessionInstance::handFileToRunningCopy(fileToOpen, console))
            return 0;
    }

    QApplication application(argc, argv);
    application.setApplicationName(kApplicationName);
    application.setQuitOnLastWindowClosed(false);  // Orlo lives in the tray, not in a window
    auto platform = orlo::linux_backend::LinuxPlatform::create(application);
    if (!platform) {
        std::fputs(kNoDisplay, stderr);
        return kNoDisplayStatus;
    }
    // The newest copy in this session wins. Claimed before Orlo exists, the session is given
    // up only after Orlo has released its hot keys; files handed over meanwhile wait.
    std::function<void(const std::filesystem::path&)> describe;
    std::vector<std::filesystem::path> waitingFiles;
    orlo::linux_backend::SessionInstance session(
        platform->logger(), [&application] { application.quit(); },
        [&](const std::filesystem::path& file) {
            if (describe)
                describe(file);
            else
                waitingFiles.push_back(file);
        });

    orlo::Orlo orlo(*platform);
    orlo.start();
    platform->startLoadingRecognition();
    describe = [&orlo](const std::filesystem::path& file) { orlo.describeImageFile(file); };
    if (fileToOpen) describe(fileToOpen);
    for (const auto& file : waitingFiles) describe(file);
    return application.exec();
}
