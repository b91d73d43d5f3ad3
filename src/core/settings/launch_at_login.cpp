#include "core/settings/launch_at_login.hpp"

#include <string>

namespace orlo {
namespace {

constexpr const char* kLaunchOnBootKey = "launchOnBoot";

}  // namespace

void LaunchAtLogin::setUp() {
    // The folder first, whatever the setting: the desktop looks for entries there.
    if (auto problem = entry_.prepareFolder()) logger_.log(kLaunchFolderFailed + *problem);
    if (settings_.launchOnBoot || preferences_.hasKey(kLaunchOnBootKey) || entry_.installed())
        return;
    if (auto problem = entry_.install()) {
        logger_.log(kLaunchInstallFailed + *problem);
        return;
    }
    settings_.launchOnBoot = true;
    settings_.save();
}

void LaunchAtLogin::follow() {
    const bool on = settings_.launchOnBoot;
    if (on) {
        if (auto problem = entry_.prepareFolder()) logger_.log(kLaunchFolderFailed + *problem);
    }
    const auto problem = on ? entry_.install() : entry_.remove();
    if (!problem) return;
    const std::string said = (on ? kLaunchInstallFailed : kLaunchRemoveFailed) + *problem;
    logger_.log(said);
    speech_.speak(said, Announcement::mustHear);
    // The menu shows the setting; it must not promise what the entry does not do.
    settings_.launchOnBoot = entry_.installed();
    if (settings_.launchOnBoot != on) settings_.save();
}

}  // namespace orlo
