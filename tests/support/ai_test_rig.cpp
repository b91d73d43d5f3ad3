/*
 * Fills in the settings and target picture first, then builds the description on the fakes.
 */
#include "support/ai_test_rig.hpp"

namespace orlo::testing_support {

AiTestRig::AiTestRig(Engine engine) : AiFakes(logger) {
    settings.engine = static_cast<int>(engine);
    settings.apiKey = "sk-test-key";
    settings.useLastPrompt = true;
    settings.prompt = "What is this?";
    settings.systemPrompt = "Be brief.";
    target.image = std::make_shared<const Image>(Image::blank(4, 3));
    settings.ollamaAddress = "http://ollama.test";
    settings.llamaCppAddress = "http://llama.test";
    ai = std::make_unique<AiDescription>(services(http, encoder, logger));
}

// The description is the last member declared, so it is destroyed before the client and encoder.
AiTestRig::~AiTestRig() = default;

}  // namespace orlo::testing_support
