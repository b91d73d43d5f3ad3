// The desktop application: picks the Linux backends and hands them to the platform-free
// application object. Started through the `orlo` command.

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/app/orlo.hpp"
#include "core/support/file_logger.hpp"
#include "linux/audio/rtaudio_output.hpp"
#include "linux/clipboard/qt_clipboard.hpp"
#include "linux/desktop/session_instance.hpp"
#include "linux/desktop/tray_icon.hpp"
#include "linux/http/curl_http_client.hpp"
#include "linux/image/qt_jpeg_encoder.hpp"
#include "linux/keyring/secret_service_store.hpp"
#include "linux/preferences/json_file_preferences.hpp"
#include "linux/process/spawn_script_runner.hpp"
#include "linux/qt/qt_main_thread.hpp"
#include "linux/qt_dialogs/qt_dialogs.hpp"
#include "linux/recognition/image_file.hpp"
#include "linux/recognition/opencv_rectangle_detector.hpp"
#include "linux/recognition/tesseract_recognizer.hpp"
#include "linux/resources/resource_folder.hpp"
#include "linux/sound/canberra_system_sounds.hpp"
#include "linux/speech/orca_presence.hpp"
#include "linux/speech/orca_say.hpp"
#include "linux/speech/session_bus.hpp"
#include "linux/speech/speech_dispatcher_client.hpp"
#include "linux/speech/speech_dispatcher_synthesizer.hpp"
#include "linux/x11/x11_connection.hpp"
#include "linux/x11/x11_pointer.hpp"
#include "linux/x11/x11_screen_capture.hpp"
#include "linux/x11/x11_window_system.hpp"
#include "linux/x11_hotkeys/x11_hot_keys.hpp"
#include "linux/xdg/xdg_directories.hpp"

namespace {

using namespace orlo;
using namespace orlo::linux_backend;

constexpr const char* kNoDisplay =
    "Orlo needs an X11 desktop: no X display could be opened (is DISPLAY set?).\n"
    "To try recognition without a desktop: orlo scan IMAGE\n";
constexpr const char* kTrayTitle = "Orlo";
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

// The file named on the command line, opened as a file manager's "Open With" would: a picture
// goes to the AI description, anything else is refused without a word.
void openFile(const char* path, Orlo& orlo) {
    auto image = loadImageFile(path);
    if (!image) {
        orlo.logger().log(std::string("Not an image: ") + path);
        return;
    }
    orlo.describer().askAboutImage(std::make_shared<const Image>(std::move(*image)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Orlo %s\n", kVersion);
        return 0;
    }
    if (!x11DisplayOpens()) {
        std::fputs(kNoDisplay, stderr);
        return kNoDisplayStatus;
    }
    const char* fileToOpen = argc > 1 ? argv[1] : nullptr;
    // `orlo FILE` while Orlo runs in this session: that copy describes it, keeping its state.
    if (fileToOpen) {
        FileLogger console(std::nullopt, [] { return false; });
        if (SessionInstance::handFileToRunningCopy(fileToOpen, console)) return 0;
    }

    QApplication application(argc, argv);
    application.setApplicationName(kApplicationName);
    application.setQuitOnLastWindowClosed(false);  // Orlo lives in the tray, not in a window
    QtMainThread mainThread(application);
    JsonFilePreferences preferences(XdgDirectories::preferencesFile());
    SecretServiceStore secrets;
    const auto resources = findResourcesFolder();

    RtAudioOutput toneOutput;  // outlives orlo, whose tone player stops it
    CurlHttpClient http;       // outlives orlo, whose AI description may hold a request
    QtClipboard clipboard;
    QtJpegEncoder jpegEncoder;
    Orlo orlo({mainThread, preferences, secrets, XdgDirectories::documentsFolder()});
    for (const auto& problem : preferences.takeProblems()) orlo.logger().log(problem);

    // Speech: Orca when it runs for this user, else speech-dispatcher's voice.
    SessionBus sessionBus;
    SpeechDispatcherClient speechDispatcher(orlo.logger());
    OrcaPresence orcaPresence(&sessionBus);
    OrcaSay orcaSay(sessionBus, speechDispatcher);
    SpeechDispatcherSynthesizer synthesizer(speechDispatcher);
    orlo.attachFeedback({orcaPresence, orcaSay, synthesizer, toneOutput});

    // Start-up, in order. The newest copy in this session wins. Files handed over before the
    // AI description is attached wait for it. Built before the hot keys, the claim is given up
    // only after their grabs.
    bool ready = false;
    std::vector<std::filesystem::path> waitingFiles;
    SessionInstance session(
        orlo.logger(), [&application] { application.quit(); },
        [&](const std::filesystem::path& file) {
            if (ready)
                openFile(file.c_str(), orlo);
            else
                waitingFiles.push_back(file);
        });
    orlo.start();

    SpeechOutput& speech = orlo.speech();
    QtDialogs dialogs;
    CanberraSystemSounds sounds;
    TrayIcon tray(orlo.logger());

    auto hotKeys = X11HotKeys::forApplication(orlo.logger(), mainThread);
    if (!hotKeys) {
        std::fputs(kNoDisplay, stderr);
        return kNoDisplayStatus;
    }
    orlo.attachCommands({*hotKeys, speech,
                         resources ? std::optional(*resources / "Shortcuts.json") : std::nullopt});

    // The scan and the navigation commands, on their own connection to the X server.
    X11Connection x11;
    X11WindowSystem windows(x11);
    X11ScreenCapture screen(x11);
    X11Pointer pointer(x11);
    SpawnScriptRunner scripts(resources.value_or(std::filesystem::path()));
    TesseractRecognizer texts;
    OpenCvRectangleDetector rectangles;
    TonePlayer& tones = orlo.tonePlayer();
    orlo.attachScan(
        {speech, tones, dialogs, windows, screen, pointer, sounds, scripts, texts, rectangles});
    orlo.attachAi({http, speech, clipboard, jpegEncoder, dialogs});

    orlo.commands().setUpCommands();
    tray.setTitle(kTrayTitle);
    orlo.announceReady(dialogs, speech, sounds);

    // The recognition engines load in the background right after start-up, so neither "Orlo
    // Ready!" nor the first scan waits for them.
    texts.startLoading();
    ready = true;
    if (fileToOpen) openFile(fileToOpen, orlo);
    for (const auto& file : waitingFiles) openFile(file.c_str(), orlo);
    return application.exec();
}
