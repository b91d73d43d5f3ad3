// The Ollama and llama.cpp engines against fakes.

#include <gtest/gtest.h>

#include "support/ai_test_rig.hpp"

namespace orlo {
namespace {

using nlohmann::json;
using testing_support::AiTestRig;
using Strings = std::vector<std::string>;

// Builds one entry of the server's model list. A discarded value for the families leaves the key
// out altogether, while nullptr writes an explicit null; the tests need both forms.
json model(const std::string& name, json families) {
    json details = {{"format", "gguf"}};
    if (!families.is_discarded()) details["families"] = std::move(families);
    return {{"name", name}, {"size", 1}, {"details", details}};
}
// A marker for "no such key". A plain null could not serve, because null is itself one of the
// tested values.
const json kNoFamilies = json(json::value_t::discarded);

std::string modelList(std::vector<json> models) {
    return json{{"models", models}}.dump();
}

// An HTTP reply with an error status, not a failed connection: the first field, the transport
// error, stays empty. The engines treat the two differently.
const HttpResult kNotFound{std::nullopt, 404, "404 page not found"};

HttpResult shown(json answer) {
    return {std::nullopt, 200, answer.dump()};
}
// The details carry no families here, so a model answered this way can be chosen by its
// capabilities alone.
HttpResult capabilities(Strings names) {
    return shown({{"details", {{"format", "gguf"}}}, {"capabilities", names}});
}

// Answers the model-list request of an Ollama rig and then each "/api/show" in turn (a 404,
// as servers without it answer, when no answer is given), running the main thread between.
void answerModelList(AiTestRig& rig, const std::string& list, std::vector<HttpResult> shows = {}) {
    rig.ai->askAboutImage(nullptr);
    // Addresses the newest request instead of number 0, so the helper can be called several times
    // on the same rig.
    rig.http.respondOk(rig.http.sent.size() - 1, list);
    rig.mainThread.drain();
    // Goes on while the newest request is a "/api/show" that still waits for its answer. The
    // completion check ends the loop after the last model, when no further request follows and the
    // newest one has already been answered. The drain inside the loop is what lets the engine send
    // its next question.
    for (std::size_t i = 0;
         rig.http.request(rig.http.sent.size() - 1).url == "http://ollama.test/api/show" &&
         rig.http.sent.back()->completion;
         ++i) {
        rig.http.respond(rig.http.sent.size() - 1, i < shows.size() ? shows[i] : kNotFound);
        rig.mainThread.drain();
    }
}

TEST(Ollama, AskWithoutModelOnlyRequestsTheModelList) {
    AiTestRig rig(Engine::ollama);
    // With this setting off an Ask would have reason to open the prompt dialog. The missing model
    // is noticed earlier, so there is no dialog, no capture and no encoding, even though a picture
    // was passed in.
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

// Today's servers name a model's capabilities in "/api/show"; older ones only list families,
// where "clip" marks the models that read pictures.
TEST(Ollama, ModelChoiceFollowsTheServersCapabilitiesOrElseTheClipFamily) {
    struct Case {
        std::string name;
        std::vector<json> models;
        std::vector<HttpResult> shows;
        std::optional<std::string> chosen;
    };
    // The second row is the one that fixes the precedence: "odd" has the clip family in the list,
    // but its capabilities lack "vision", so it loses to a model without clip. In the third row
    // the list gives null for llava:7b and the families come from the "/api/show" answer. In the
    // row on capitals the third model gets no prepared answer, so it falls back to a 404 and its
    // empty family list.
    const std::vector<Case> cases = {
        {"today: vision among the capabilities",
         {model("llama3", {"llama"}), model("gemma3:4b", {"gemma3"})},
         {capabilities({"completion"}), capabilities({"completion", "vision"})},
         "gemma3:4b"},
        {"today: the capabilities decide over a clip family",
         {model("odd", {"clip"}), model("qwen2.5vl", {"qwen25vl"})},
         {capabilities({"completion"}), capabilities({"vision", "completion"})},
         "qwen2.5vl"},
        {"older: no capabilities, clip among the families of the answer",
         {model("llama3", {"llama"}), model("llava:7b", nullptr)},
         {shown({{"details", {{"families", {"llama"}}}}}),
          shown({{"details", {{"families", {"llama", "clip"}}}}})},
         "llava:7b"},
        {"oldest: no /api/show, clip in the model list",
         {model("llama3", {"llama"}), model("llava:7b", {"llama", "clip"})},
         {},
         "llava:7b"},
        {"families null or missing", {model("a", nullptr), model("b", kNoFamilies)}, {}, {}},
        {"capitals and longer names do not count",
         {model("a", {"CLIP"}), model("b", {"clipper"}), model("c", json::array())},
         {capabilities({"Vision"}), capabilities({"visions"})},
         {}},
        {"no models at all", {}, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AiTestRig rig(Engine::ollama);
        answerModelList(rig, modelList(test.models), test.shows);
        // Models are asked about even when the list already names clip. With no models the list
        // request stands alone, giving 1.
        EXPECT_EQ(rig.http.sent.size(), 1 + test.models.size()) << "one question per model";
        EXPECT_EQ(rig.ai->ollama().model(), test.chosen);
        EXPECT_TRUE(rig.dialogs.shown.empty());
        // A single usable model is taken silently, without a dialog or a message; speech is needed
        // just when nothing could be chosen.
        EXPECT_EQ(
            rig.speech.synthesized(),
            test.chosen ? Strings{} : Strings{"No Ollama model that reads pictures is installed."});
    }
}

TEST(Ollama, EachModelIsShownByName) {
    AiTestRig rig(Engine::ollama);
    answerModelList(rig,
                    modelList({model("llama3:latest", {"llama"}), model("gemma3", {"gemma3"})}),
                    {capabilities({"completion"}), capabilities({"vision"})});
    // One list request and two questions, sent in the order of the list.
    ASSERT_EQ(rig.http.sent.size(), 3u);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(rig.http.request(i).url, "http://ollama.test/api/show");
        EXPECT_EQ(rig.http.request(i).method, "POST");
        EXPECT_EQ(rig.header(i, "Content-Type"), "application/json");
    }
    // The name goes out exactly as listed, with its tag, and the body has no other key.
    EXPECT_EQ(rig.body(1), (json{{"model", "llama3:latest"}}));
    EXPECT_EQ(rig.body(2), (json{{"model", "gemma3"}}));
}

// Each Ask without a model asks the server again, and each says why nothing more happens.
TEST(Ollama, RepeatedAsksWithoutAPictureModelSayWhyEachTime) {
    AiTestRig rig(Engine::ollama);
    for (int ask = 0; ask < 3; ++ask) {
        answerModelList(rig, modelList({model("llama3", {"llama"})}),
                        {capabilities({"completion"})});
    }
    // Three asks of two requests: the list and one "/api/show" each time. The failed search is not
    // remembered.
    EXPECT_EQ(rig.http.sent.size(), 6u);
    EXPECT_EQ(rig.speech.synthesized(), Strings(3, kNoOllamaPictureModel));
    EXPECT_EQ(rig.target.imageCaptures, 0);
}

TEST(Ollama, AServerGoneWhileShowingIsSaidOnce) {
    AiTestRig rig(Engine::ollama);
    rig.ai->askAboutImage(nullptr);
    rig.http.respondOk(0, modelList({model("a", {"x"}), model("b", {"y"})}));
    rig.mainThread.drain();
    // No status and no body, just the transport error, as when the server is stopped between two
    // questions.
    rig.http.respond(1, HttpResult{HttpError{false, "Could not connect to the server."}, {}, {}});
    rig.mainThread.drain();
    // Request 1 asked about "a"; after the failure "b" must not be asked about. The connection
    // message also takes the place of the one about having no picture model, which would be a
    // wrong conclusion here.
    EXPECT_EQ(rig.http.sent.size(), 2u);
    EXPECT_EQ(rig.speech.synthesized(),
              Strings{"Connection error: Could not connect to the server."});
    EXPECT_FALSE(rig.ai->ollama().model());
}

TEST(Ollama, TwoImageModelsAreOfferedInServerOrder) {
    AiTestRig rig(Engine::ollama);
    // The answer is queued beforehand because the dialog opens while answerModelList() drains the
    // main thread. The first button plus one is the second model, gemma3.
    rig.dialogs.answers.push_back({kFirstButton + 1, ""});
    // The two offered models qualify in different ways: llava:13b by the clip family after a 404,
    // gemma3 by its capability. llama3 has neither and must not get a button.
    answerModelList(rig,
                    modelList({model("llava:13b", {"clip"}), model("gemma3", {"gemma3"}),
                               model("llama3", {"llama"})}),
                    {kNotFound, capabilities({"vision"}), capabilities({"completion"})});
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].message, "Choose a Model");
    EXPECT_EQ(rig.dialogs.shown[0].style, AlertStyle::informational);
    EXPECT_EQ(rig.dialogs.shown[0].buttons, (Strings{"llava:13b", "gemma3"}));
    EXPECT_EQ(rig.dialogs.focusReturns, 1);
    EXPECT_EQ(rig.ai->ollama().model(), "gemma3");
}

TEST(Ollama, UndecodableModelListIsSpokenAndChoosesNothing) {
    // The bodies fail at different depths: no JSON at all, a model entry without its details, and
    // families given as a string instead of an array. Null or missing families, by contrast, are
    // accepted in the test of the model choice.
    for (const std::string& body :
         {std::string("not json"), json{{"models", {{{"name", "x"}}}}}.dump(),
          json{{"models", {model("x", "clip")}}}.dump()}) {
        AiTestRig rig(Engine::ollama);
        answerModelList(rig, body);
        ASSERT_EQ(rig.speech.synthesized().size(), 1u) << body;
        EXPECT_EQ(rig.speech.synthesized()[0].rfind("Error decoding JSON: ", 0), 0u);
        EXPECT_FALSE(rig.ai->ollama().model());
        // An unreadable list must end the chain before the first "/api/show".
        EXPECT_EQ(rig.http.sent.size(), 1u);
    }
}

TEST(Ollama, GenerationRequestAndAnswerWithTheChosenModel) {
    AiTestRig rig(Engine::ollama);
    answerModelList(rig, modelList({model("llava", {"clip"})}));
    rig.ai->askAboutImage(nullptr);
    // Request 0 was the list and request 1 the "/api/show", answered with 404, so the model was
    // chosen by its clip family. The second Ask now goes straight to generation as request 2.
    ASSERT_EQ(rig.http.sent.size(), 3u);
    EXPECT_EQ(rig.http.request(2).url, "http://ollama.test/api/generate");
    EXPECT_EQ(rig.http.request(2).method, "POST");
    // The whole body is compared, so an added key fails here too. With "stream" false the answer
    // comes as one JSON object, which the decoding below relies on.
    EXPECT_EQ(rig.body(2), (json{{"model", "llava"},
                                 {"prompt", "What is this?"},
                                 {"stream", false},
                                 {"images", {AiTestRig::imageBase64()}}}));
    EXPECT_EQ(rig.speech.synthesized(), Strings{"Getting response from llava... Please wait..."});

    rig.http.respondOk(2,
                       json{{"model", "llava"}, {"response", "\n  A dog."}, {"done", true}}.dump());
    rig.mainThread.drain();
    // The leading newline and spaces are kept: the answer is not trimmed for the clipboard or for
    // speech.
    EXPECT_EQ(rig.clipboard.texts, Strings{"\n  A dog."});
    EXPECT_EQ(rig.speech.spoken(), Strings{"\n  A dog."});
}

TEST(Ollama, AnswerWithoutResponseIsAParseError) {
    AiTestRig rig(Engine::ollama);
    answerModelList(rig, modelList({model("llava", {"clip"})}));
    rig.ai->askAboutImage(nullptr);
    // The server reports a failure with status 200, so the missing "response" key is what gives it
    // away.
    rig.http.respondOk(2, json{{"error", "model not loaded"}}.dump());
    rig.mainThread.drain();
    ASSERT_EQ(rig.speech.synthesized().size(), 2u);
    // The failure is reported twice: with the decoding detail through synthesized(), and as a
    // fixed sentence where the answer would be spoken. The clipboard must not receive that
    // sentence.
    EXPECT_EQ(rig.speech.synthesized()[1].rfind("Error decoding JSON: ", 0), 0u);
    EXPECT_EQ(rig.speech.spoken(), Strings{"Error: Could not parse JSON."});
    EXPECT_TRUE(rig.clipboard.texts.empty());
}

// Explore cannot go on without a model, but it leads to the choice like Ask does.
TEST(Ollama, ExploreWithoutModelSaysSoAndFetchesTheList) {
    AiTestRig rig(Engine::ollama);
    rig.ai->explore();
    ASSERT_EQ(rig.http.sent.size(), 1u);
    EXPECT_EQ(rig.http.request(0).url, "http://ollama.test/api/tags");
    // Ask stays silent while it fetches the list, but Explore says why it stops, since it does not
    // resume by itself once a model is chosen.
    EXPECT_EQ(rig.speech.synthesized(), Strings{"Please choose a model for Ollama to use first."});
}

TEST(LlamaCpp, RequestWrapsThePromptAroundTheImageTag) {
    // The empty prompt must keep its line, giving "USER: [img-1]\n\nASSISTANT:". The third prompt
    // has a newline, quotes and a backslash, which must come back unchanged after the JSON
    // escaping.
    for (const std::string& prompt : {std::string("What is this?"), std::string(""),
                                      std::string("Line one\nand \"two\" \\ three")}) {
        AiTestRig rig(Engine::llamaCpp);
        rig.settings.prompt = prompt;
        rig.ai->askAboutImage(nullptr);
        // Without arguments the rig's replies lead to the older completion form, which is the one
        // checked in this test.
        const std::size_t sent = rig.answerLlamaProbes();
        ASSERT_EQ(rig.http.sent.size(), 3u);
        EXPECT_EQ(rig.http.request(sent).url, "http://llama.test/completion");
        EXPECT_EQ(rig.http.request(sent).method, "POST");
        EXPECT_EQ(rig.header(sent, "Authorization"), "");
        const json body = rig.body(sent);
        EXPECT_EQ(body.size(), 4u);
        // Compared as a double: a float 0.1 widened to double would be about 0.1000000015 and
        // fail.
        EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.1);
        EXPECT_EQ(body["prompt"], "USER: [img-1]\n" + prompt + "\nASSISTANT:");
        // The id 1 must match the number in the "[img-1]" tag of the prompt; the tag is the link
        // between the text and the picture data.
        EXPECT_EQ(body["image_data"], (json{{{"data", AiTestRig::imageBase64()}, {"id", 1}}}));
        // Needed beside the comparison above, because json treats 1 and 1.0 as equal and would let
        // a floating-point id pass.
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
    rig.http.respondOk(rig.answerLlamaProbes(), answer);
    rig.mainThread.drain();
    EXPECT_EQ(rig.clipboard.texts, Strings{" A bird."});
    EXPECT_EQ(rig.speech.spoken(), Strings{" A bird."});
    // The log keeps the raw body, with the fields the engine ignores, while clipboard and speech
    // get the content alone.
    EXPECT_TRUE(rig.logger.contains("Llama: " + answer));
}

TEST(LlamaCpp, AnswerWithoutContentIsAParseError) {
    AiTestRig rig(Engine::llamaCpp);
    rig.ai->askAboutImage(nullptr);
    // The key is present but holds a number. It must not be turned into the text "5".
    rig.http.respondOk(rig.answerLlamaProbes(), json{{"content", 5}}.dump());
    rig.mainThread.drain();
    EXPECT_EQ(rig.speech.spoken(), Strings{"Error: Could not parse JSON."});
    EXPECT_TRUE(rig.clipboard.texts.empty());
}

HttpResult answered(json body) {
    return {std::nullopt, 200, body.dump()};
}
// Takes the body as raw text, so it also serves for replies that are not JSON, even with status
// 200.
HttpResult failed(int status, std::string body) {
    return {std::nullopt, status, std::move(body)};
}

// What today's and older llama.cpp servers say about themselves, and the form each is asked
// in.
TEST(LlamaCpp, TheServersAnswersDecideHowThePictureIsSent) {
    // The id is expected back as the model name, and the input modalities say whether pictures are
    // accepted.
    const json visionModels = {
        {"object", "list"},
        {"data",
         {{{"id", "gemma-3-4b-it-Q4_K_M.gguf"},
           {"object", "model"},
           {"owned_by", "llamacpp"},
           {"architecture",
            {{"input_modalities", {"text", "image"}}, {"output_modalities", {"text"}}}}}}}};
    const json textModels = {
        {"object", "list"},
        {"data",
         {{{"id", "llama-3.1-8b.gguf"},
           {"architecture", {{"input_modalities", {"text"}}, {"output_modalities", {"text"}}}}}}}};
    // Has a name but no architecture, so it leaves the question about pictures open and
    // contributes just the model's id.
    const json plainModels = {{"object", "list"},
                              {"data", {{{"id", "m.gguf"}, {"object", "model"}}}}};
    struct Case {
        const char* server;
        HttpResult props;
        HttpResult models;
        LlamaCppForm form;
        std::string model;
    };
    // The rows fix an order of evidence. "modalities" in the props decides first, and a missing
    // vision flag there counts as no. Then the model list decides, by its input modalities or by
    // the "multimodal" capability. Failing both, a chat template leads to the chat form, and with
    // none of these the older completion form is used. The "today, text only" row shows the first
    // step winning: the list names image input, yet vision false gives noVision, while the model
    // name is still taken from the list.
    const std::vector<Case> cases = {
        {"today, with a projector",
         answered({{"modalities", {{"vision", true}, {"audio", false}}}}), answered(plainModels),
         LlamaCppForm::chat, "m.gguf"},
        {"today, text only",
         answered({{"modalities", {{"vision", false}}}, {"chat_template", "x"}}),
         answered(visionModels), LlamaCppForm::noVision, "gemma-3-4b-it-Q4_K_M.gguf"},
        {"modalities without a vision flag", answered({{"modalities", json::object()}}), kNotFound,
         LlamaCppForm::noVision, ""},
        {"the model list names image input", answered({{"total_slots", 1}}), answered(visionModels),
         LlamaCppForm::chat, "gemma-3-4b-it-Q4_K_M.gguf"},
        {"the model list names text input only", answered({{"total_slots", 1}}),
         answered(textModels), LlamaCppForm::noVision, "llama-3.1-8b.gguf"},
        {"several models, one multimodal", failed(400, "{}"),
         answered({{"models", {{{"name", "g"}, {"capabilities", {"completion", "multimodal"}}}}}}),
         LlamaCppForm::chat, ""},
        {"several models, none multimodal", failed(400, "{}"),
         answered({{"models", {{{"name", "g"}, {"capabilities", {"completion"}}}}}}),
         LlamaCppForm::noVision, ""},
        {"a chat template but nothing about pictures", answered({{"chat_template", "{{x}}"}}),
         answered(plainModels), LlamaCppForm::chat, "m.gguf"},
        {"older, before the chat template", answered({{"total_slots", 1}}), kNotFound,
         LlamaCppForm::legacyCompletion, ""},
        {"oldest, no /props at all", kNotFound, kNotFound, LlamaCppForm::legacyCompletion, ""},
        {"answers that are not JSON", failed(200, "<html>"), failed(200, "[1"),
         LlamaCppForm::legacyCompletion, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.server);
        // The judgement depends on the two replies alone, so it is tested without a rig. The name
        // is checked in each row because the chat request carries it; it is empty when the list
        // gives no "id", as in the rows with "capabilities".
        const LlamaCppServer server = judgeLlamaCppServer(test.props, test.models);
        EXPECT_EQ(server.form, test.form);
        EXPECT_EQ(server.model, test.model);
    }
}

TEST(LlamaCpp, AServerWithoutVisionIsSaidSoAndNothingIsSent) {
    AiTestRig rig(Engine::llamaCpp);
    rig.ai->askAboutImage(nullptr);
    // The two questions are sent one after the other, so right after the Ask there is just the one
    // about the props.
    ASSERT_EQ(rig.http.sent.size(), 1u);
    EXPECT_EQ(rig.http.request(0).url, "http://llama.test/props");
    EXPECT_EQ(rig.http.request(0).method, "GET");
    rig.answerLlamaProbes(answered({{"modalities", {{"vision", false}}}}), kNotFound);
    EXPECT_EQ(rig.http.request(1).url, "http://llama.test/v1/models");
    // The model list is asked for although the props have already ruled out vision; after it
    // nothing follows. The waiting message must not be heard either, since no picture is sent.
    EXPECT_EQ(rig.http.sent.size(), 2u);
    EXPECT_EQ(rig.speech.synthesized(),
              Strings{"The llama.cpp server has no vision model loaded."});
    EXPECT_TRUE(rig.clipboard.texts.empty());
}

TEST(LlamaCpp, ChatFormCarriesThePromptAndThePictureAsADataAddress) {
    AiTestRig rig(Engine::llamaCpp);
    rig.settings.prompt = "Say \"hi\"\nthen stop";
    rig.ai->askAboutImage(nullptr);
    // The id in this model list is what the request must name as its model.
    const std::size_t sent = rig.answerLlamaProbes(answered({{"modalities", {{"vision", true}}}}),
                                                   answered({{"data", {{{"id", "gemma3.gguf"}}}}}));
    ASSERT_EQ(rig.http.sent.size(), 3u);
    EXPECT_EQ(rig.http.request(sent).url, "http://llama.test/v1/chat/completions");
    EXPECT_EQ(rig.http.request(sent).method, "POST");
    EXPECT_EQ(rig.header(sent, "Content-Type"), "application/json");
    EXPECT_EQ(rig.header(sent, "Authorization"), "");
    const json body = rig.body(sent);
    // The five keys are checked one by one below. The answer limit is called "max_tokens" in this
    // form and "n_predict" in the older one.
    EXPECT_EQ(body.size(), 5u) << body.dump();
    EXPECT_EQ(body["model"], "gemma3.gguf");
    EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.1);
    EXPECT_EQ(body["max_tokens"], 4096);
    EXPECT_EQ(body["stream"], false);
    // There is a single user message with the text before the picture. The picture travels inside
    // the message as a data URL, so this form needs no tag in the prompt and no "image_data".
    EXPECT_EQ(body["messages"],
              (json{{{"role", "user"},
                     {"content",
                      {{{"type", "text"}, {"text", "Say \"hi\"\nthen stop"}},
                       {{"type", "image_url"},
                        {"image_url",
                         {{"url", "data:image/jpeg;base64," + AiTestRig::imageBase64()}}}}}}}}));
    EXPECT_EQ(rig.speech.synthesized(),
              Strings{"Getting response from Llama.Cpp... Please wait..."});

    // The text sits in the message of the first choice here, not in a top-level "content" as in
    // the older form. The leading space must survive, and the usage numbers are ignored.
    rig.http.respondOk(
        sent, json{{"choices",
                    {{{"index", 0},
                      {"message", {{"role", "assistant"}, {"content", " A cat on a mat."}}},
                      {"finish_reason", "stop"}}}},
                   {"usage", {{"prompt_tokens", 300}}}}
                  .dump());
    rig.mainThread.drain();
    EXPECT_EQ(rig.speech.spoken(), Strings{" A cat on a mat."});
    EXPECT_EQ(rig.clipboard.texts, Strings{" A cat on a mat."});
}

// A server that says nothing about pictures is asked in the chat form; when it refuses the
// picture, that is said in plain words instead of the status code.
TEST(LlamaCpp, AChatFormRefusingThePictureIsSaidAsNoVision) {
    struct Case {
        const char* server;
        HttpResult answer;
        std::string said;
    };
    // In the first two rows the server's message names the picture input as the trouble, in two
    // different wordings, and both must lead to the same sentence. A server that is still loading
    // its model says nothing about pictures, so its status has to be reported as it is.
    const std::vector<Case> cases = {
        {"no projector",
         failed(
             500,
             R"({"error":{"code":500,"message":"image input is not supported - hint: if this is unexpected, you may need to provide the mmproj","type":"server_error"}})"),
         kLlamaCppNoVision},
        {"before multimodal chat",
         failed(
             500,
             R"({"error":{"code":500,"message":"Failed to parse messages: Unsupported content part type: \"image_url\"","type":"server_error"}})"),
         kLlamaCppNoVision},
        {"another failure keeps its status",
         failed(503, R"({"error":{"message":"Loading model"}})"), "HTTP Error: Status code 503"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.server);
        AiTestRig rig(Engine::llamaCpp);
        rig.ai->askAboutImage(nullptr);
        // A chat template with no word on pictures and no model list: the chat form is chosen
        // without knowing whether the server can see, which is how a refusal can happen at all.
        const std::size_t sent =
            rig.answerLlamaProbes(answered({{"chat_template", "{{x}}"}}), kNotFound);
        rig.http.respond(sent, test.answer);
        rig.mainThread.drain();
        // The whole list is compared, so the failure is said once, after the waiting message, and
        // without the server's own text.
        EXPECT_EQ(rig.speech.synthesized(),
                  (Strings{"Getting response from Llama.Cpp... Please wait...", test.said}));
        EXPECT_TRUE(rig.speech.spoken().empty());
        EXPECT_TRUE(rig.clipboard.texts.empty());
    }
}

TEST(LlamaCpp, AnUnreachableServerIsSaidOnceAndNothingMoreIsAsked) {
    AiTestRig rig(Engine::llamaCpp);
    rig.ai->askAboutImage(nullptr);
    // Request 0 is the question about the props. A failed connection must end the chain here,
    // unlike a 404, which is read as a sign of an older server and leads on to the next question.
    rig.http.respond(0, HttpResult{HttpError{false, "Could not connect to the server."}, {}, {}});
    rig.mainThread.drain();
    EXPECT_EQ(rig.http.sent.size(), 1u);
    EXPECT_EQ(rig.speech.synthesized(),
              Strings{"Connection error: Could not connect to the server."});
}

// A second Ask while the first one is still asking the server about itself: the first one's
// chain ends there.
TEST(LlamaCpp, ANewerAskDropsTheProbesOfTheOlder) {
    AiTestRig rig(Engine::llamaCpp);
    rig.ai->askAboutImage(nullptr);
    // The reply is in, but without a drain the older chain has not yet sent its question about the
    // model list.
    rig.http.respond(0, answered({{"modalities", {{"vision", true}}}}));
    rig.ai->askAboutImage(nullptr);  // before the main thread moved the first one on
    rig.mainThread.drain();
    // The drain ran the older chain's waiting step. Had that step gone on, a request for the model
    // list would have made this 3; instead there are the two props questions, one from each Ask.
    ASSERT_EQ(rig.http.sent.size(), 2u);
    EXPECT_EQ(rig.http.request(1).url, "http://llama.test/props");
    const std::size_t sent =
        rig.answerLlamaProbes(answered({{"modalities", {{"vision", true}}}}), kNotFound);
    // Request 1 asks for the props and 2 for the model list, so the newer Ask sends its picture as
    // request 3. The older one adds nothing to the four requests.
    EXPECT_EQ(sent, 3u);
    EXPECT_EQ(rig.http.sent.size(), 4u);
    // One waiting message for two Asks: the dropped chain must stay silent as well.
    EXPECT_EQ(rig.speech.synthesized().size(), 1u);
}

}  // namespace
}  // namespace orlo
