// The desktop application: the Linux platform and the platform-free application object.
// Started through the `orlo` command.

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/app/orlo.hpp"
#include "linux/desktop/single_instance.hpp"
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

    QApplication application(argc, argv);
    application.setApplicationName(kApplicationName);
    application.setQuitOnLastWindowClosed(false);  // Orlo lives in the tray, not in a window
    auto platform = orlo::linux_backend::LinuxPlatform::create(application);
    if (!platform) {
        std::fputs(kNoDisplay, stderr);
        return kNoDisplayStatus;
    }
    orlo::linux_backend::SingleInstance::endOlderCopies(platform->logger());

    orlo::Orlo orlo(*platform);
    orlo.start();
    platform->startLoadingRecognition();
    if (fileToOpen) orlo.describeImageFile(fileToOpen);
    return application.exec();
}
