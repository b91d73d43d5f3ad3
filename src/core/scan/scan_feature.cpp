/*
 * Wires the scan feature together: it builds the recognizer, the scan and the navigation moves
 * from one set of services, then registers a handler for each of their commands. The handlers only
 * forward, so the work itself happens in those members.
 */
#include "core/scan/scan_feature.hpp"

namespace orlo {

// Members are built in the order the class declares them, and the scan is handed a reference to
// the recognizer, so the recognizer must stay declared before it.
ScanFeature::ScanFeature(ScanFeatureServices s)
    : recognizer_(s.texts, s.rectangles, s.recognitionRunner, s.mainThread, s.logger),
      scan_({s.capture, s.navigation, s.settings, s.logger, s.speech, s.commands, recognizer_,
             s.gate}),
      moves_({s.navigation, s.settings, s.logger, s.speech, s.tones, s.pointer, s.describer,
              s.commands}) {
    // Makes the handler for one target. The target is stored before the scan starts, since the
    // capture reads it from the navigation state. The state is captured by its own reference
    // because the parameter s ends with the constructor, and the captured this ties the handlers
    // to this object's address.
    const auto scanning = [this, &navigation = s.navigation](ScanTarget target) {
        return [this, &navigation, target] {
            navigation.scanTarget = target;
            scan_.scan();
        };
    };
    const std::pair<CommandId, CommandTable::Handler> handlers[] = {
        {CommandId::ocrWindow, scanning(ScanTarget::window)},
        {CommandId::ocrVoCursor, scanning(ScanTarget::voiceOverCursor)},
        {CommandId::reportLocation, [this] { moves_.reportLocation(); }},
        {CommandId::identifyObject, [this] { moves_.identifyObject(); }},
        {CommandId::right, [this] { moves_.nextItem(); }},
        {CommandId::left, [this] { moves_.previousItem(); }},
        {CommandId::up, [this] { moves_.previousLine(); }},
        {CommandId::down, [this] { moves_.nextLine(); }},
        {CommandId::top, [this] { moves_.top(); }},
        {CommandId::bottom, [this] { moves_.bottom(); }},
        {CommandId::beginning, [this] { moves_.beginning(); }},
        {CommandId::end, [this] { moves_.end(); }},
        {CommandId::nextCharacter, [this] { moves_.nextCharacter(); }},
        {CommandId::previousCharacter, [this] { moves_.previousCharacter(); }},
        {CommandId::exitNavigation, [this] { moves_.exitNavigation(); }},
    };
    // The returned registrations are kept as members, so they last as long as the feature does.
    for (const auto& [id, handler] : handlers) handlers_.push_back(s.commands.handle(id, handler));
}

}  // namespace orlo
