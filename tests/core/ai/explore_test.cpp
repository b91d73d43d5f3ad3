// Explore mode against fakes: the prompt, the extraction and decoding of the areas, and
// navigation on them.

#include "core/ai/explore.hpp"

#include <gtest/gtest.h>

#include "support/ai_test_rig.hpp"

namespace orlo {
namespace {

using nlohmann::json;
using testing_support::AiTestRig;
using testing_support::gptAnswer;
using Strings = std::vector<std::string>;

// The areas are listed in a different order from the one navigation is expected to give them:
// Button (second box number 0.25) comes first here and Title (0.9) second. The unknown key "extra"
// and the fifth box number are there to be tolerated; decoding must not fail on either.
const std::string kAreas =
    R"([{"label": "Button", "uid": 3, "description": "Big button", "content": "OK",
         "boundingBox": [0.1, 0.25, 0.5, 0.3], "extra": true},
        {"label": "Title", "uid": 1, "description": "Heading", "content": "Welcome",
         "boundingBox": [0.05, 0.9, 0.9, 0.05, 7]}])";

TEST(ExplorePrompt, FixedPiecesAndImageSize) {
    const std::string prompt = segmentationPrompt(1280, 800);
    // The sum follows the text: 545 characters up to the width, 4 for "1280", 11 for " width and
    // ", 3 for "800" and 323 for the rest. Any change to the wording of the prompt has to be
    // carried into these numbers.
    EXPECT_EQ(prompt.size(), 545u + 4 + 11 + 3 + 323);
    const auto open = prompt.find("resolution (1280 width and 800 height), with the origin");
    // The search finds the start of "resolution (", which is 12 characters long, so it must lie at
    // 533 for the width to begin at 545.
    EXPECT_EQ(open, 545u - std::string("resolution (").size());
    EXPECT_EQ(prompt.rfind("Process the provided image by segmenting", 0), 0u);
    EXPECT_NE(prompt.find("The response should start with ```json and end with ```, containing"),
              std::string::npos);
    const std::string ending = "irreversible consequences for users.";
    EXPECT_EQ(prompt.substr(prompt.size() - ending.size()), ending);
    EXPECT_EQ(std::string(kExploreSystemPrompt).size(), 68u);
}

TEST(ExploreExtraction, FencesMustBeExactAndTheFirstBlockWins) {
    struct Case {
        std::string answer;
        std::optional<std::string> json;
    };
    // A block needs "```json" directly followed by a newline, and a newline directly before the
    // closing fence. In the last row those are two separate newlines, so the result is an empty
    // string, which is a found block and not the same as nullopt.
    const std::vector<Case> cases = {
        {"Here you go:\n```json\n[1]\n```\nHope that helps.", "[1]"},
        {"```json\n[1]\n```\n```json\n[2]\n```", "[1]"},
        {"```JSON\n[1]\n```", std::nullopt},
        {"```json [1]\n```", std::nullopt},
        {"```json\n[1]```", std::nullopt},
        {"```json\n[1]", std::nullopt},
        {"Error: Could not parse JSON.", std::nullopt},
        {"```json\n\n```", ""},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(extractFencedJson(test.answer), test.json) << test.answer;
    }
}

TEST(ExploreLog, AreaLineWithShortestNumbers) {
    const auto areas = decodeAreas(kAreas);
    EXPECT_EQ(areaLogLine(areas[0]), "Label: Button, UID: 3, Bounding Box: [0.1, 0.25, 0.5, 0.3]");
    // Numbers print with the fewest digits that still identify the float, so 0.3333333f does not
    // grow a tail of float noise. Whole values keep a ".0", and a negative UID is passed through.
    EXPECT_EQ(areaLogLine(GPTObservation{"L", -2, "", "", {1, 0, 1e-05f, 0.3333333f}}),
              "Label: L, UID: -2, Bounding Box: [1.0, 0.0, 1e-05, 0.3333333]");
}

// Sends an Explore request through the rig's engine.
void startExplore(AiTestRig& rig) {
    rig.target.image = std::make_shared<const Image>(Image::blank(1280, 800));
    // Navigation starts switched on so that a test can see explore() switch it off.
    rig.navigation.navigationActive = true;
    rig.ai->explore();
}

// Dumping through json escapes the newlines inside the content, so the fences reach the extraction
// intact after the engine has decoded its answer.
std::string llamaAnswer(const std::string& content) {
    return json{{"content", content}}.dump();
}

TEST(Explore, RequestUsesTheSegmentationPromptAndNoDialog) {
    AiTestRig rig(Engine::gpt);
    startExplore(rig);
    rig.settings.useLastPrompt = false;
    EXPECT_EQ(rig.target.targetCaptures, 1);
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_FALSE(rig.navigation.navigationActive);
    const json body = rig.body(0);
    EXPECT_EQ(body["messages"][0]["content"], kExploreSystemPrompt);
    EXPECT_EQ(body["messages"][1]["content"][0]["text"], segmentationPrompt(1280, 800));
    // The segmentation prompt goes into the request alone; the user's stored prompt must survive
    // an Explore.
    EXPECT_EQ(rig.settings.prompt, "What is this?");
}

TEST(Explore, AreasBecomeNavigableLinesOnTheMainThread) {
    AiTestRig rig(Engine::gpt);
    startExplore(rig);
    // Prose before the fence, token and cost lines after it.
    rig.http.respondOk(0, gptAnswer("Sure! Here it is:\n```json\n" + kAreas + "\n```\nDone."));
    // The answer has arrived but the main thread has not run yet. Decoding and logging are already
    // done at this point, while the navigation state must stay untouched until drain().
    EXPECT_FALSE(rig.navigation.navigationActive);
    EXPECT_TRUE(rig.logger.contains("Label: Button, UID: 3, Bounding Box: [0.1, 0.25, 0.5, 0.3]"));
    EXPECT_TRUE(
        rig.logger.contains("Label: Title, UID: 1, Bounding Box: [0.05, 0.9, 0.9, 0.05, 7.0]"));
    rig.mainThread.drain();

    ASSERT_EQ(rig.navigation.lines.size(), 2u);
    // Title was second in the answer but comes first here: its y of 0.9 is above Button's 0.25, as
    // y grows upwards.
    const Observation& title = rig.navigation.lines[0].at(0);
    // The text is joined as label, content, description, which is not the key order of the JSON.
    EXPECT_EQ(title.value, "Title\nWelcome\nHeading");
    EXPECT_FLOAT_EQ(static_cast<float>(title.boundingBox.y), 0.9f);
    const Observation& button = rig.navigation.lines[1].at(0);
    EXPECT_EQ(button.value, "Button\nOK\nBig button");
    ASSERT_TRUE(button.gptObservation);
    EXPECT_EQ(button.gptObservation->uid, 3);
    EXPECT_TRUE(rig.navigation.navigationActive);
    EXPECT_EQ(rig.navigationKeys.calls, Strings{"register"});
    ASSERT_EQ(rig.speech.spoken().size(), 1u);
    EXPECT_EQ(rig.speech.spoken()[0], "Finished scanning Editor, notes.txt");
    ASSERT_EQ(rig.clipboard.texts.size(), 1u);
    // The clipboard receives the engine's answer with its cost line, although speech announces
    // just the end of the scan.
    EXPECT_NE(rig.clipboard.texts[0].find("Cost: 0.8 cents"), std::string::npos);
}

TEST(Explore, EmptyArrayStillEntersNavigation) {
    AiTestRig rig(Engine::llamaCpp);
    startExplore(rig);
    // answerLlamaProbes() plays the server's replies to the questions sent before the real request
    // and returns the index of that request, so the answer goes to the right one.
    rig.http.respondOk(rig.answerLlamaProbes(), llamaAnswer("```json\n[]\n```"));
    rig.mainThread.drain();
    EXPECT_TRUE(rig.navigation.lines.empty());
    EXPECT_TRUE(rig.navigation.navigationActive);
    EXPECT_EQ(rig.speech.spoken(), Strings{"Finished scanning Editor, notes.txt"});
}

TEST(Explore, UnusableAnswersAreSpokenAndLeaveNavigationOff) {
    struct Case {
        std::string content;
        const char* spoken;
        // Tells the two failures apart: no usable fence, which logs nothing about decoding, and a
        // fenced text that does not decode.
        bool logsDecodingError;
    };
    // Decoding is strict about what it needs: a quoted number is no UID, three box numbers are too
    // few and a missing description is an error. Compare kAreas, where surplus data is accepted.
    const std::string stringUid =
        R"([{"label": "A", "uid": "7", "description": "d", "content": "c", "boundingBox": [0, 0, 1, 1]}])";
    const std::string shortBox =
        R"([{"label": "A", "uid": 7, "description": "d", "content": "c", "boundingBox": [0, 0, 1]}])";
    const std::string missingKey =
        R"([{"label": "A", "uid": 7, "content": "c", "boundingBox": [0, 0, 1, 1]}])";
    const std::vector<Case> cases = {
        {"```JSON\n" + kAreas + "\n```", kCannotExtractJson, false},
        {"```json " + kAreas + "\n```", kCannotExtractJson, false},
        {"```json\n" + kAreas + "```", kCannotExtractJson, false},
        {"```json\n" + stringUid + "\n```", kCannotParseJson, true},
        {"```json\n" + shortBox + "\n```", kCannotParseJson, true},
        {"```json\n" + missingKey + "\n```", kCannotParseJson, true},
        {"```json\n{\"label\": \"A\"}\n```", kCannotParseJson, true},
        {"```json\n[{]\n```", kCannotParseJson, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.content);
        AiTestRig rig(Engine::llamaCpp);
        startExplore(rig);
        rig.http.respondOk(rig.answerLlamaProbes(), llamaAnswer(test.content));
        rig.mainThread.drain();
        const Strings said = rig.speech.synthesized();
        // The first entry is the waiting message that goes out with the request, so the error is
        // the second.
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[1], test.spoken);
        EXPECT_FALSE(rig.navigation.navigationActive);
        EXPECT_TRUE(rig.navigation.lines.empty());
        EXPECT_TRUE(rig.navigationKeys.calls.empty());
        bool logged = false;
        for (const std::string& line : rig.logger.messages()) {
            logged |= line.rfind("Error decoding JSON: ", 0) == 0;
        }
        // Checked in both directions: a fence failure must not leave a decoding error in the log
        // either.
        EXPECT_EQ(logged, test.logsDecodingError);
    }
}

TEST(Explore, TwoFencedBlocksUseTheFirst) {
    AiTestRig rig(Engine::llamaCpp);
    startExplore(rig);
    // The second block holds an empty array, so using it by mistake would give 0 lines instead of
    // 2.
    rig.http.respondOk(rig.answerLlamaProbes(),
                       llamaAnswer("```json\n" + kAreas + "\n```\nor\n```json\n[]\n```"));
    rig.mainThread.drain();
    EXPECT_EQ(rig.navigation.lines.size(), 2u);
}

TEST(Explore, EngineParseFailureEndsInTheExtractionMessage) {
    AiTestRig rig(Engine::llamaCpp);
    startExplore(rig);
    // The body is valid JSON without "content", so the engine reports its own decoding error
    // first. The error text it then hands on as the answer has no fence, which brings the
    // extraction message after it.
    rig.http.respondOk(rig.answerLlamaProbes(), "{}");
    rig.mainThread.drain();
    const Strings said = rig.speech.synthesized();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[1].rfind("Error decoding JSON: ", 0), 0u);
    EXPECT_EQ(said[2], kCannotExtractJson);
}

TEST(Explore, NothingIsSentWithoutAccessOrPicture) {
    // Either condition alone must stop Explore before the first request, so even the questions
    // about the server are not sent.
    AiTestRig untrusted;
    untrusted.target.trusted = false;
    untrusted.ai->explore();
    AiTestRig blank;
    blank.target.image = nullptr;
    blank.ai->explore();
    EXPECT_TRUE(untrusted.http.sent.empty());
    EXPECT_TRUE(blank.http.sent.empty());
}

}  // namespace
}  // namespace orlo
