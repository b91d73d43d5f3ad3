/*
 * Wires the AI parts together and registers the ask and explore commands, whose handlers capture
 * `this`, so the feature has to stay where it was constructed.
 */
#include "core/ai/ai_feature.hpp"

namespace orlo {

AiFeature::AiFeature(AiFeatureServices s)
    : tasks_(s.mainThread),
      target_(s.capture, s.navigation, s.speech),
      description_({s.http, tasks_, s.settings, s.navigation, s.commands, target_, s.speech,
                    s.clipboard, s.encoder, s.dialogs, s.apiKeys, s.logger}) {
    handlers_.push_back(
        s.commands.handle(CommandId::ask, [this] { description_.askAboutImage(nullptr); }));
    handlers_.push_back(s.commands.handle(CommandId::explore, [this] { description_.explore(); }));
}

}  // namespace orlo
