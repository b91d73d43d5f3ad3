// Orlo's entry: picks the Linux backends and hands them to the platform-free application.

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#include "core/app/orlo.hpp"
#include "linux/cli/scan_command.hpp"
#include "linux/keyring/secret_service_store.hpp"
#include "linux/preferences/json_file_preferences.hpp"
#include "linux/qt/qt_main_thread.hpp"
#include "linux/recognition/thread_limit.hpp"
#include "linux/xdg/xdg_directories.hpp"

int main(int argc, char** argv) {
    using namespace orlo;
    using namespace orlo::linux_backend;

    ensureSingleOpenMpThread(argv);
    // The subcommand gets only its own arguments: "orlo scan a b" passes a count of 2, starting at
    // a. Both this and --version return before any Qt object or store is created.
    if (argc > 1 && std::strcmp(argv[1], "scan") == 0) return runScanCommand(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Orlo %s\n", kVersion);
        return 0;
    }

    // The order matters: later objects refer to earlier ones, and destruction runs in reverse.
    QCoreApplication application(argc, argv);
    QtMainThread mainThread(application);
    JsonFilePreferences preferences(XdgDirectories::preferencesFile());
    SecretServiceStore secrets;

    Orlo orlo({mainThread, preferences, secrets, XdgDirectories::documentsFolder()});
    // Preferences are built before the logger exists, so their problems are collected and logged
    // here, ahead of start.
    for (const auto& problem : preferences.takeProblems()) orlo.logger().log(problem);
    orlo.start();
    return 0;
}
