/*
 * Wires the application together and starts it. The constructor builds the shared services first
 * and hands references to them to the features, along with the platform's own interfaces. start()
 * then loads the stored state, brings the features up and makes the spoken announcements, in an
 * order that later steps rely on. Image files opened from outside take a separate path, through
 * the command table's idle queue to the AI describer.
 */
#include "core/app/orlo.hpp"

#include <memory>
#include <string>

#include "core/updates/release_key.hpp"

namespace orlo {

// Members are initialised in the order the class declares them, whatever the order written here,
// so a member that is used by another must be declared before it: updates_ and ai_ before
// settingsFeature_, gate_ before dialogs_ and menus_. Features get dialogs_ and menus_, not the
// platform's own, because only those wrappers hold the command gate while open.
Orlo::Orlo(Platform& platform)
    : platform_(platform),
      logger_(platform.logger()),
      settings_(platform.preferences(), logger_),
      speech_(platform.screenReaderPresence(), platform.screenReaderSay(), platform.synthesizer(),
              logger_),
      player_(platform.toneOutput(), logger_),
      shortcuts_(platform.preferences(), logger_, platform.defaultShortcutsFile()),
      dialogs_(platform.dialogs(), gate_),
      menus_(platform.menus(), gate_),
      commands_(shortcuts_, platform.hotKeys(), navigation_, gate_, platform.mainThread(), logger_),
      shortcutsWindow_(shortcuts_, commands_, platform.hotKeys(), platform.shortcutsWindow(),
                       speech_, logger_),
      apiKeys_(platform.secrets(), platform.keyringRunner(), platform.mainThread(), settings_,
               speech_, logger_),
      capture_({navigation_, settings_, logger_, speech_, commands_, dialogs_, platform.windows(),
                platform.screen(), platform.sounds(), platform.scripts()}),
      ai_({platform.mainThread(), platform.http(), settings_, navigation_, capture_, speech_,
           platform.clipboard(), platform.jpegEncoder(), dialogs_, apiKeys_, logger_, commands_}),
      updates_({platform.mainThread(), platform.http(), platform.releaseFeeds(),
                platform.signatures(), platform.notifications(), platform.packages(), dialogs_,
                [this](std::function<void()> task) { commands_.runWhenIdle(std::move(task)); },
                speech_, logger_, settings_, platform.preferences(), kReleasePublicKey, kVersion}),
      settingsFeature_({settings_,
                        navigation_,
                        menus_,
                        dialogs_,
                        apiKeys_,
                        ai_.ollama(),
                        commands_,
                        logger_,
                        [&platform](bool enabled) { platform.writeLogToFile(enabled); },
                        [&platform] { platform.quit(); },
                        speech_,
                        platform.mainThread(),
                        player_,
                        platform.preferences(),
                        platform.loginLaunch(),
                        platform.clicks(),
                        platform.fileWriter(),
                        platform.cameras(),
                        [this] { shortcutsWindow_.open(); },
                        updates_}),
      scan_({platform.mainThread(), platform.recognitionRunner(), platform.texts(),
             platform.rectangles(), capture_, navigation_, settings_, logger_, speech_, player_,
             platform.pointer(), ai_.describer(), gate_, commands_}),
      camera_({{platform.mainThread(), platform.recognitionRunner(), platform.cameras(),
                platform.classifier(), settings_, navigation_, speech_, platform.sounds(), logger_},
               {platform.mainThread(), platform.realtimeRunner(), platform.realtimeScreen(),
                platform.realtimeTexts(), capture_, navigation_, speech_, logger_},
               commands_}),
      stopSpeech_(platform.stopSpeechKey().watch([this] { speech_.silence(); })) {}

// The handler set in start() captures this object, and the preferences belong to the platform,
// which lives longer. Without the empty handler a later problem would call into a destroyed
// object.
Orlo::~Orlo() {
    platform_.preferences().reportProblemsTo({});
}

void Orlo::start() {
    // Comes first because the next line already reads logEnabled, and the start message should go
    // to the log as the user has set it up.
    settings_.load();
    platform_.writeLogToFile(settings_.logEnabled);
    logger_.log(std::string("Orlo ") + kVersion + " started");
    apiKeys_.load();
    // The outcome is kept rather than spoken here, so that the greeting is heard before any notice
    // about the shortcuts.
    const ShortcutLoad shortcuts = commands_.reloadShortcuts();
    settingsFeature_.start();
    updates_.start();
    dialogs_.returnFocus();
    speech_.speak(kOrloReady, Announcement::mustHear);
    // Said once, after the greeting: a user without working keys must know why.
    if (shortcuts == ShortcutLoad::usingDefaults)
        speech_.speak(kShortcutsUnreadable, Announcement::mustHear);
    // Without a tray the hot key is the only way to the settings.
    if (!menus_.trayAvailable())
        speech_.speak(noTrayNotice(shortcuts_.shortcuts()), Announcement::mustHear);
    // A file that could not be read, or a save that fails: the user would lose settings
    // without knowing. Those met so far are said now, after the greeting.
    platform_.preferences().reportProblemsTo([this](const std::string& problem) {
        logger_.log(problem);
        speech_.speak(problem, Announcement::mustHear);
    });
    platform_.sounds().play(SystemSound::blow);
}

void Orlo::describeImageFile(const std::filesystem::path& file) {
    // Loading happens at once, so a file that can't be read is logged and dropped without waiting
    // for the gate. The loader's own reason is preferred, with the path in brackets; the general
    // text stands in when it gives none.
    auto [image, refusal] = platform_.imageFiles().load(file);
    if (!image) {
        logger_.log(refusal.empty() ? kNotAnImage + file.string()
                                    : refusal + " (" + file.string() + ")");
        return;
    }
    // The picture moves into shared ownership because the task may run long after this function
    // has returned.
    commands_.runWhenIdle([this, image = std::make_shared<const Image>(std::move(*image))] {
        ai_.describer().askAboutImage(image);
    });
}

}  // namespace orlo
