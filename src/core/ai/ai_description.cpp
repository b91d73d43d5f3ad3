/*
 * Puts a picture of the target to the AI engine chosen in the settings, either with the user's own
 * prompt or, for Explore, with a request for areas that become navigable lines. The three engines
 * share one HTTP exchange and the same services. A free question ends in describe(), while an
 * Explore answer is decoded first and then posted to the main thread, where it replaces the
 * navigation lines. With Ollama selected, both paths need a chosen model before anything is sent.
 */
#include "core/ai/ai_description.hpp"

#include <nlohmann/json.hpp>

#include "core/ai/explore.hpp"
#include "core/ai/prompt_dialog.hpp"
#include "core/scan/reading_order.hpp"
#include "core/scan/window_scan.hpp"

namespace orlo {
namespace {

EngineServices engineServices(AiDescriptionServices& s, HttpExchange& exchange) {
    return {exchange, s.settings, s.speech, s.clipboard, s.encoder, s.dialogs, s.apiKeys, s.logger};
}

}  // namespace

// The engines are handed exchange_, and exchange_ is built from s_, so the class must declare them
// in that order: members are initialised in declaration order, whatever this list says.
AiDescription::AiDescription(AiDescriptionServices services)
    : s_(services),
      exchange_(s_.http, s_.mainThread, s_.speech, s_.logger),
      gpt_(engineServices(s_, exchange_)),
      ollama_(engineServices(s_, exchange_)),
      llamaCpp_(engineServices(s_, exchange_)) {}

AiDescription::~AiDescription() {
    exchange_.cancel();
}

// Read afresh for each question, so a changed setting applies to the next one. A stored number
// that matches no engine also falls through to GPT.
EngineAsking& AiDescription::selectedEngine() {
    switch (static_cast<Engine>(s_.settings.engine)) {
        case Engine::ollama:
            return ollama_;
        case Engine::llamaCpp:
            return llamaCpp_;
        case Engine::gpt:
            break;
    }
    return gpt_;
}

void AiDescription::askAboutImage(std::shared_ptr<const Image> image) {
    if (static_cast<Engine>(s_.settings.engine) == Engine::ollama && !ollama_.model()) {
        // The user asks again once a model is chosen; the picture is not kept.
        ollama_.requestModelList();
        return;
    }
    // A null image means the target is to be captured now; if that yields nothing, no prompt is
    // asked for.
    if (!image) {
        image = s_.target.captureTargetImage();
        if (!image) return;
    }
    if (!s_.settings.useLastPrompt) {
        const auto prompt = runPromptDialog(s_.dialogs, s_.settings.prompt);
        if (!prompt) return;
        // In memory only: it reaches the preferences with the next save.
        s_.settings.prompt = *prompt;
    }
    describe(selectedEngine(), *image, s_.settings, s_.speech);
}

void AiDescription::explore() {
    if (!s_.target.captureTarget()) return;
    const std::shared_ptr<const Image> image = s_.navigation.capturedImage;
    if (!image) return;
    if (static_cast<Engine>(s_.settings.engine) == Engine::ollama && !ollama_.model()) {
        // Said first, then the list offers the models to choose from; Explore is pressed again.
        s_.speech.speakWithSynthesizer(kChooseModelFirst);
        ollama_.requestModelList();
        return;
    }
    // The capture count is copied when the question is asked, to be compared once the answer
    // arrives.
    selectedEngine().ask(
        *image, kExploreSystemPrompt, segmentationPrompt(image->width, image->height),
        [this, capture = s_.navigation.captureCount](const Reply& reply, std::string answer) {
            handleExploreAnswer(reply, answer, capture);
        },
        nullptr);
}

void AiDescription::handleExploreAnswer(const Reply& reply, const std::string& answer,
                                        std::uint64_t capture) {
    const auto jsonText = extractFencedJson(answer);
    if (!jsonText) {
        reply.speakWithSynthesizer(kCannotExtractJson);
        return;
    }
    // Decoding finishes before anything is posted, so a malformed answer leaves the existing
    // navigation lines untouched.
    std::vector<GPTObservation> areas;
    try {
        areas = decodeAreas(*jsonText);
    } catch (const nlohmann::json::exception& error) {
        s_.logger.log(kErrorDecodingJson + std::string(error.what()));
        reply.speakWithSynthesizer(kCannotParseJson);
        return;
    }
    for (const GPTObservation& area : areas) s_.logger.log(areaLogLine(area));

    // The navigation state and the hot keys belong to the main thread.
    reply.post([this, areas = std::move(areas), capture]() mutable {
        // Compared here, not before posting, because a scan may come in between: asked at count 4
        // and run at count 5, the areas are dropped.
        NavigationState& navigation = s_.navigation;
        // A newer scan owns the result now; these areas describe a picture that is gone.
        if (navigation.captureCount != capture) {
            s_.logger.log(kExploreAnswerOvertaken);
            return;
        }
        std::vector<Observation> items;
        items.reserve(areas.size());
        for (GPTObservation& area : areas) {
            if (auto item = observationFromArea(area)) items.push_back(std::move(*item));
        }
        orderIntoLines(std::move(items), navigation.lines);
        navigation.navigationActive = true;
        s_.navigationKeys.registerNavigationShortcuts();
        s_.speech.speak(kFinishedScanning + navigation.appName + ", " + navigation.windowName,
                        Announcement::interruptible);
    });
}

}  // namespace orlo
