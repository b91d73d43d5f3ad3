/*
 * Menu commands that each show one alert and act on the button that answered it. Both choosers
 * make one button per device and turn the answer back into a name; the sound output changes the
 * running player only, while the camera goes into the saved settings.
 */
#include "core/settings/menu_dialogs.hpp"

#include "orlo/version.hpp"

namespace orlo {

std::string aboutVersionText() {
    return std::string("v") + kVersion;
}

void chooseSoundOutput(Dialogs& dialogs, Player& player) {
    AlertSpec alert;
    alert.style = AlertStyle::informational;
    alert.message = kSoundOutputMessage;
    alert.informativeText = kSoundOutputInformative;
    for (const AudioOutput::Device& device : player.outputDevices())
        alert.buttons.push_back(device.name);
    const AlertResponse response = dialogs.runAlert(alert);
    dialogs.returnFocus();
    // By the name on the button: the list may have changed while the dialog was open.
    const int index = response.button - kFirstButton;
    // Buttons count up from kFirstButton, so the third one gives index 2; with three devices, an
    // index of 3 or below 0 is no choice, and the player is not interrupted.
    if (index < 0 || index >= static_cast<int>(alert.buttons.size())) return;
    player.stop();
    player.setOutputDevice(alert.buttons[static_cast<std::size_t>(index)]);
    player.start();
}

void chooseCamera(Dialogs& dialogs, Cameras& cameras, Settings& settings, Logger& logger) {
    const std::vector<CameraDevice> attached = cameras.cameras();
    if (attached.size() < 2) {
        logger.log(std::to_string(attached.size()) +
                   " camera(s) attached: nothing to choose; the default camera is used");
        return;
    }
    AlertSpec alert;
    alert.style = AlertStyle::informational;
    alert.message = kCameraMessage;
    alert.informativeText = kCameraInformative;
    for (const CameraDevice& camera : attached) alert.buttons.push_back(camera.name);
    const AlertResponse response = dialogs.runAlert(alert);
    dialogs.returnFocus();
    // The index points into the names copied before the dialog, so a camera unplugged meanwhile
    // can still be chosen.
    const int index = response.button - kFirstButton;
    if (index < 0 || index >= static_cast<int>(alert.buttons.size())) return;
    settings.camera = alert.buttons[static_cast<std::size_t>(index)];
    settings.save();
}

void showAbout(Dialogs& dialogs) {
    AlertSpec alert;
    alert.style = AlertStyle::informational;
    alert.message = kAboutTitle;
    alert.informativeText = aboutVersionText();
    alert.buttons = {"OK"};
    dialogs.runAlert(alert);
    dialogs.returnFocus();
}

}  // namespace orlo
