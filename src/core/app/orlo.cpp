#include "core/app/orlo.hpp"

namespace orlo {

Orlo::Orlo(PlatformServices services)
    : services_(std::move(services)),
      // The flag lives in the settings, constructed right after; the logger reads it only
      // when something is logged.
      logger_(services_.documentsFolder, [this] { return settings_.logEnabled.load(); }),
      settings_(services_.preferences, services_.secrets, logger_),
      silentSpeech_(silentBackends_, silentBackends_, silentBackends_, logger_),
      silentPlayer_(silentAudio_, logger_) {}

void Orlo::attachFeedback(FeedbackServices feedback) {
    speech_.emplace(feedback.screenReaderPresence, feedback.screenReaderSay, feedback.synthesizer,
                    logger_);
    player_.emplace(feedback.audioOutput, logger_);
}

void Orlo::start() {
    settings_.load();
    logger_.log(std::string("Orlo ") + kVersion + " started");
}

void Orlo::attachCommands(CommandServices services) {
    shortcuts_ = std::make_unique<ShortcutStore>(services_.preferences, logger_,
                                                 std::move(services.defaultShortcutsFile));
    commands_ = std::make_unique<CommandTable>(*shortcuts_, services.hotKeys, navigation_,
                                               services.speech, logger_);
}

void Orlo::announceReady(Dialogs& dialogs, SpeechOutput& speech, SystemSounds& sounds) {
    dialogs.returnFocus();
    speech.speak(kOrloReady);
    sounds.play(SystemSound::blow);
}

void Orlo::attachScan(ScanServices services) {
    targetCapture_ = std::make_unique<TargetCapture>(TargetCaptureServices{
        navigation_, settings_, logger_, services.speech, *commands_, services.dialogs,
        services.windows, services.screen, services.sounds, services.scripts});
    windowScan_ = std::make_unique<WindowScan>(
        WindowScanServices{*targetCapture_, navigation_, settings_, logger_, services.speech,
                           *commands_, services.texts, services.rectangles});
    navigationCommands_ = std::make_unique<NavigationCommands>(
        NavigationServices{navigation_, settings_, logger_, services.speech, services.tones,
                           services.pointer, describer_});

    WindowScan& scan = *windowScan_;
    NavigationCommands& move = *navigationCommands_;
    actions_.scan = [&scan] { scan.scan(); };
    actions_.nextItem = [&move] { move.nextItem(); };
    actions_.previousItem = [&move] { move.previousItem(); };
    actions_.nextLine = [&move] { move.nextLine(); };
    actions_.previousLine = [&move] { move.previousLine(); };
    actions_.nextCharacter = [&move] { move.nextCharacter(); };
    actions_.previousCharacter = [&move] { move.previousCharacter(); };
    actions_.reportLocation = [&move] { move.reportLocation(); };
    actions_.identifyObject = [&move] { move.identifyObject(); };
    commands_->connect(actions_);
}

void Orlo::attachAi(AiServices services) {
    aiTarget_ =
        std::make_unique<ScanTargetImageSource>(*targetCapture_, navigation_, services.speech);
    ai_ = std::make_unique<AiDescription>(
        AiDescriptionServices{services.http, services_.mainThread, settings_, navigation_,
                              *commands_, *aiTarget_, services.speech, services.clipboard,
                              services.encoder, services.dialogs, services_.secrets, logger_},
        std::move(services.localServers));
    describer_.attach(*ai_);

    AiDescription& ai = *ai_;
    actions_.ask = [&ai] { ai.askAboutImage(nullptr); };
    actions_.explore = [&ai] { ai.explore(); };
    commands_->connect(actions_);
}

void Orlo::LateDescriber::askAboutImage(std::shared_ptr<const Image> image) {
    if (describer_) {
        describer_->askAboutImage(std::move(image));
        return;
    }
    logger_.log("Describing images not available yet");
}

}  // namespace orlo
