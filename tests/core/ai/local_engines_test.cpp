// The Ollama and llama.cpp engines against fakes.

#include <gtest/gtest.h>

#include "support/ai_test_rig.hpp"

namespace orlo {
namespace {

using nlohmann::json;
using testing_support::AiTestRig;
using Strings = std::vector<std::string>;

json model(const std::string& name, json families) {
    json details = {{"format", "gguf"}};
    if (!families.is_discarded()) details["families"] = std::move(families);
    return {{"name", name}, {"size", 1}, {"details", details}};
}
const json kNoFamilies = json(json::value_t::discarded);

std::string modelList(std::vector<json> models) {
    return json{{"models", models}}.dump();
}

// Answers the model-list request of an Ollama rig and runs the choice on the main thread.
void answerModelList(AiTestRig& rig, const std::string& list) {
    rig.ai->askAboutImage(nullptr);
    rig.http.respondOk(0, list);
    rig.mainThread.drain();
}

TEST(Ollama, AskWithoutModelOnlyRequestsTheModelList) {
    AiTestRig rig(Engine::ollama);
    rig.settings.useLastPrompt = false;
    rig.ai->askAboutImage(std::make_shared<const Image>(Image::blank(2, 2)));
    ASSERT_EQ(rig.http.sent.size(), 1u);
    EXPECT_EQ(rig.http.request(0).url, "http://ollama.test/api/tags");
    EXPECT_EQ(rig.http.request(0).method, "GET");
    EXPECT_TRUE(rig.http.request(0).body.empty());
    EXPECT_EQ(rig.header(0, "Content-Type"), "application/json");
    EXPECT_TRUE(rig.speech.synthesized().empty());
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.target.imageCaptures, 0);
    EXPECT_EQ(rig.encoder.calls, 0);
}

TEST(Ollama, ModelChoiceFollowsTheClipFamily) {
    struct Case {
        std::string name;
        std::vector<json> models;
        std::optional<std::string> chosen;
    };
    const std::vector<Case> cases = {
        {"one image model among others",
         {model("llama3", {"llama"}), model("llava:7b", {"llama", "clip"})},
         "llava:7b"},
        {"families null or missing", {model("a", nullptr), model("b", kNoFamilies)}, std::nullopt},
        {"capitals and longer names do not count",
         {model("a", {"CLIP"}), model("b", {"clipper"}), model("c", json::array())},
         std::nullopt},
        {"no models at all", {}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AiTestRig rig(Engine::ollama);
        answerModelList(rig, modelList(test.models));
        EXPECT_EQ(rig.ai->ollama().model(), test.chosen);
        EXPECT_TRUE(rig.dialogs.shown.empty());
        EXPECT_TRUE(rig.speech.synthesized().empty());
    }
}

TEST(Ollama, TwoImageModelsAreOfferedInServerOrder) {
    AiTestRig rig(Engine::ollama);
    rig.dialogs.answers.push_back({kFirstButton + 1, ""});
    rig.ai->askAboutImage(nullptr);
    rig.http.respondOk(0, modelList({model("llava:13b", {"clip"}), model("bakllava", {"x", "clip"}),
                                     model("llama3", {"llama"})}));
    EXPECT_TRUE(rig.dialogs.shown.empty()) << "the alert belongs to the main thread";
    rig.mainThread.drain();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].message, "Choose a Model");
    EXPECT_EQ(rig.dialogs.shown[0].style, AlertStyle::informational);
    EXPECT_EQ(rig.dialogs.shown[0].buttons, (Strings{"llava:13b", "bakllava"}));
    EXPECT_EQ(rig.dialogs.focusReturns, 1);
    EXPECT_EQ(rig.ai->ollama().model(), "bakllava");
}

TEST(Ollama, UndecodableModelListIsSpokenAndChoosesNothing) {
    for (const std::string& body :
         {std::string("not json"), json{{"models", {{{"name", "x"}}}}}.dump(),
          json{{"models", {model("x", "clip")}}}.dump()}) {
        AiTestRig rig(Engine::ollama);
        answerModelList(rig, body);
        ASSERT_EQ(rig.speech.synthesized().size(), 1u) << body;
        EXPECT_EQ(rig.speech.synthesized()[0].rfind("Error decoding JSON: ", 0), 0u);
        EXPECT_FALSE(rig.ai->ollama().model());
    }
}

TEST(Ollama, GenerationRequestAndAnswerWithTheChosenModel) {
    AiTestRig rig(Engine::ollama);
    answerModelList(rig, modelList({model("llava", {"clip"})}));
    rig.ai->askAboutImage(nullptr);
    ASSERT_EQ(rig.http.sent.size(), 2u);
    EXPECT_EQ(rig.http.request(1).url, "http://ollama.test/api/generate");
    EXPECT_EQ(rig.http.request(1).method, "POST");
    EXPECT_EQ(rig.body(1), (json{{"model", "llava"},
                                 {"prompt", "What is this?"},
                                 {"stream", false},
                                 {"images", {AiTestRig::imageBase64()}}}));
    EXPECT_EQ(rig.speech.synthesized(), Strings{"Getting response from llava... Please wait..."});

    rig.http.respondOk(1,
                       json{{"model", "llava"}, {"response", "\n  A dog."}, {"done", true}}.dump());
    rig.mainThread.drain();
    EXPECT_EQ(rig.clipboard.texts, Strings{"\n  A dog."});
    EXPECT_EQ(rig.speech.spoken(), Strings{"\n  A dog."});
}

TEST(Ollama, AnswerWithoutResponseIsAParseError) {
    AiTestRig rig(Engine::ollama);
    answerModelList(rig, modelList({model("llava", {"clip"})}));
    rig.ai->askAboutImage(nullptr);
    rig.http.respondOk(1, json{{"error", "model not loaded"}}.dump());
    rig.mainThread.drain();
    ASSERT_EQ(rig.speech.synthesized().size(), 2u);
    EXPECT_EQ(rig.speech.synthesized()[1].rfind("Error decoding JSON: ", 0), 0u);
    EXPECT_EQ(rig.speech.spoken(), Strings{"Error: Could not parse JSON."});
    EXPECT_TRUE(rig.clipboard.texts.empty());
}

TEST(Ollama, ExploreWithoutModelAsksTheUserToChooseOne) {
    AiTestRig rig(Engine::ollama);
    rig.ai->explore();
    EXPECT_TRUE(rig.http.sent.empty());
    EXPECT_EQ(rig.speech.synthesized(), Strings{"Please choose a model for Ollama to use first."});
}

TEST(LlamaCpp, RequestWrapsThePromptAroundTheImageTag) {
    for (const std::string& prompt : {std::string("What is this?"), std::string(""),
                                      std::string("Line one\nand \"two\" \\ three")}) {
        AiTestRig rig(Engine::llamaCpp);
        rig.settings.prompt = prompt;
        rig.ai->askAboutImage(nullptr);
        ASSERT_EQ(rig.http.sent.size(), 1u);
        EXPECT_EQ(rig.http.request(0).url, "http://llama.test/completion");
        EXPECT_EQ(rig.http.request(0).method, "POST");
        EXPECT_EQ(rig.header(0, "Authorization"), "");
        const json body = rig.body(0);
        EXPECT_EQ(body.size(), 4u);
        EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.1);
        EXPECT_EQ(body["prompt"], "USER: [img-1]\n" + prompt + "\nASSISTANT:");
        EXPECT_EQ(body["image_data"], (json{{{"data", AiTestRig::imageBase64()}, {"id", 1}}}));
        EXPECT_TRUE(body["image_data"][0]["id"].is_number_integer());
        EXPECT_EQ(body["n_predict"], 4096);
        EXPECT_EQ(rig.speech.synthesized(),
                  Strings{"Getting response from Llama.Cpp... Please wait..."});
    }
}

TEST(LlamaCpp, OnlyTheContentOfTheAnswerIsUsed) {
    AiTestRig rig(Engine::llamaCpp);
    rig.ai->askAboutImage(nullptr);
    const std::string answer =
        json{{"content", " A bird."}, {"tokens_predicted", 3}, {"timings", {{"ms", 1.5}}}}.dump();
    rig.http.respondOk(0, answer);
    rig.mainThread.drain();
    EXPECT_EQ(rig.clipboard.texts, Strings{" A bird."});
    EXPECT_EQ(rig.speech.spoken(), Strings{" A bird."});
    EXPECT_TRUE(rig.logger.contains("Llama: " + answer));
}

TEST(LlamaCpp, AnswerWithoutContentIsAParseError) {
    AiTestRig rig(Engine::llamaCpp);
    rig.ai->askAboutImage(nullptr);
    rig.http.respondOk(0, json{{"content", 5}}.dump());
    rig.mainThread.drain();
    EXPECT_EQ(rig.speech.spoken(), Strings{"Error: Could not parse JSON."});
    EXPECT_TRUE(rig.clipboard.texts.empty());
}

}  // namespace
}  // namespace orlo
