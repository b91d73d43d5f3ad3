// The ask flow and the HTTP exchange every engine shares, against fakes.

#include <gtest/gtest.h>

#include "core/ai/gpt_engine.hpp"
#include "core/settings/api_key_dialog.hpp"
#include "support/ai_test_rig.hpp"

namespace orlo {
namespace {

using nlohmann::json;
using testing_support::AiTestRig;
using testing_support::gptAnswer;
using Strings = std::vector<std::string>;

// Passing a null image makes the ask capture one itself, and the request is there without draining
// the main thread, so sending does not depend on queued work.
TEST(AskAboutImage, GptRequestCarriesBothPromptsTheImageAndTheKey) {
    AiTestRig rig;
    rig.ai->askAboutImage(nullptr);

    ASSERT_EQ(rig.http.sent.size(), 1u);
    const HttpRequest& request = rig.http.request(0);
    EXPECT_EQ(request.url, "https://api.openai.com/v1/chat/completions");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.timeout, std::chrono::seconds(600));
    EXPECT_EQ(rig.header(0, "Content-Type"), "application/json");
    EXPECT_EQ(rig.header(0, "Authorization"), "Bearer sk-test-key");

    const json body = rig.body(0);
    // The exact size pins the body to model, max_tokens and messages; an added top-level field
    // fails here.
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(body["model"], "gpt-4o");
    EXPECT_EQ(body["max_tokens"], 4096);
    // The JSON library compares 4096 and 4096.0 as equal, so the line before would accept a
    // floating-point value; this one insists on an integer.
    EXPECT_TRUE(body["max_tokens"].is_number_integer());
    ASSERT_EQ(body["messages"].size(), 2u);
    // The parentheses around the JSON value keep the preprocessor from taking the commas inside
    // its braces as macro argument separators.
    EXPECT_EQ(body["messages"][0], (json{{"role", "system"}, {"content", "Be brief."}}));
    const json& user = body["messages"][1];
    EXPECT_EQ(user["role"], "user");
    ASSERT_EQ(user["content"].size(), 2u);
    EXPECT_EQ(user["content"][0], (json{{"type", "text"}, {"text", "What is this?"}}));
    EXPECT_EQ(
        user["content"][1],
        (json{{"type", "image_url"},
              {"image_url", {{"url", "data:image/jpeg;base64," + AiTestRig::imageBase64()}}}}));

    // The rig keeps two lists of speech: notices and failures land in synthesized(), answers in
    // spoken(). Comparing whole lists also catches text that should not have been said.
    EXPECT_EQ(rig.speech.synthesized(), Strings{"Getting response from GPT... Please wait..."});
    EXPECT_EQ(rig.target.imageCaptures, 1);
}

TEST(AskAboutImage, GptAnswerReplacesTheClipboardAndIsSpokenWithItsCost) {
    AiTestRig rig;
    rig.ai->askAboutImage(nullptr);
    ASSERT_TRUE(rig.http.respondOk(0, gptAnswer("A cat on a mat.")));
    // Nothing may be heard between the arrival of the response and the drain. Without this check,
    // effects run directly on the responding thread would go unnoticed.
    EXPECT_TRUE(rig.speech.spoken().empty()) << "effects wait for the main thread";
    rig.mainThread.drain();

    const std::string expected =
        "A cat on a mat.\nPrompt tokens: 1000\nCompletion tokens: 200\nTotal tokens: 1200\n"
        "Cost: 0.8 cents";
    EXPECT_EQ(rig.clipboard.texts, Strings{expected});
    EXPECT_EQ(rig.speech.spoken(), Strings{expected});
    // The log receives the answer body as it came, not the formatted text with token and cost
    // lines.
    EXPECT_TRUE(rig.logger.contains("GPT-4V: " + gptAnswer("A cat on a mat.")));
}

TEST(AskAboutImage, OnlyTheFirstOfSeveralChoicesIsUsed) {
    AiTestRig rig;
    rig.ai->askAboutImage(nullptr);
    // Zero tokens keep the expected text short and show that a zero cost still prints with one
    // decimal, as 0.0.
    json answer = json::parse(gptAnswer("first", 0, 0));
    answer["choices"].push_back({{"message", {{"content", "second"}}}});
    rig.http.respondOk(0, answer.dump());
    rig.mainThread.drain();
    // Stops the test before spoken()[0] would index an empty list.
    ASSERT_EQ(rig.speech.spoken().size(), 1u);
    EXPECT_EQ(rig.speech.spoken()[0],
              "first\nPrompt tokens: 0\nCompletion tokens: 0\nTotal tokens: 0\nCost: 0.0 cents");
}

// An empty choices array is well-formed, so it takes neither the answer path nor the parse error
// path: no text is spoken or copied and no error follows the notice.
TEST(AskAboutImage, EmptyChoicesStaySilent) {
    AiTestRig rig;
    rig.ai->askAboutImage(nullptr);
    json answer = json::parse(gptAnswer("unused"));
    answer["choices"] = json::array();
    rig.http.respondOk(0, answer.dump());
    rig.mainThread.drain();
    EXPECT_TRUE(rig.speech.spoken().empty());
    EXPECT_EQ(rig.speech.synthesized().size(), 1u);  // only the waiting notice
    EXPECT_TRUE(rig.clipboard.texts.empty());
}

TEST(AskAboutImage, UndecodableGptAnswersAreReportedAndSpokenAsParseErrors) {
    json noTotal = json::parse(gptAnswer("x"));
    noTotal["usage"].erase("total_tokens");
    json nullContent = json::parse(gptAnswer("x"));
    nullContent["choices"][0]["message"]["content"] = nullptr;
    json fractionalTokens = json::parse(gptAnswer("x"));
    fractionalTokens["usage"]["prompt_tokens"] = 1.5;
    const Strings bodies = {
        noTotal.dump(), nullContent.dump(), fractionalTokens.dump(), "<html>Bad gateway</html>",
        "[1, 2]",       "\xFF\xFE{}"};
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        // A new rig for each body starts with empty speech and clipboard lists, so the counts
        // below belong to this body alone.
        AiTestRig rig;
        rig.ai->askAboutImage(nullptr);
        rig.http.respondOk(0, body);
        rig.mainThread.drain();
        const Strings said = rig.speech.synthesized();
        ASSERT_EQ(said.size(), 2u);
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // detail after the prefix differs from body to body.
        EXPECT_EQ(said[1].rfind("Error decoding JSON: ", 0), 0u) << said[1];
        // A decoding failure is told twice: the detail goes to synthesized() after the notice, and
        // this fixed sentence goes to spoken().
        EXPECT_EQ(rig.speech.spoken(), Strings{"Error: Could not parse JSON."});
        EXPECT_TRUE(rig.clipboard.texts.empty());
    }
}

// Unlike decoding errors, these failures are heard through synthesized() only, so spoken() must
// stay empty as well as the clipboard.
TEST(HandleResponse, EveryFailureIsSpokenAndNothingIsDelivered) {
    struct Case {
        HttpResult result;
        Strings spoken;  // after the waiting notice
    };
    // Each result gives the connection error, the status and the body. A cancelled request adds no
    // words. A missing status fails although a body came, and 500 and 204 fail although their
    // bodies would decode, so the status is judged before the content. Even 204, a success code in
    // HTTP, is refused.
    const std::vector<Case> cases = {
        {{HttpError{true, "cancelled"}, std::nullopt, ""}, {}},
        {{HttpError{false, "Could not connect to the server."}, std::nullopt, ""},
         {"Connection error: Could not connect to the server."}},
        {{std::nullopt, std::nullopt, "body"}, {"Invalid response from server."}},
        {{std::nullopt, 500, gptAnswer("x")}, {"HTTP Error: Status code 500"}},
        {{std::nullopt, 401, "{}"}, {"HTTP Error: Status code 401"}},
        {{std::nullopt, 204, gptAnswer("x")}, {"HTTP Error: Status code 204"}},
        {{std::nullopt, 200, ""}, {"No data received from server."}},
    };
    for (const Case& test : cases) {
        // The cancelled case has no spoken text, so taking element 0 without this test would read
        // past an empty vector.
        SCOPED_TRACE(test.spoken.empty() ? "cancelled" : test.spoken[0]);
        AiTestRig rig;
        rig.ai->askAboutImage(nullptr);
        rig.http.respond(0, test.result);
        rig.mainThread.drain();
        // The waiting notice comes first in every case: the cancelled one expects just that text,
        // the others expect two.
        Strings expected = {"Getting response from GPT... Please wait..."};
        expected.insert(expected.end(), test.spoken.begin(), test.spoken.end());
        EXPECT_EQ(rig.speech.synthesized(), expected);
        EXPECT_TRUE(rig.speech.spoken().empty());
        EXPECT_TRUE(rig.clipboard.texts.empty());
    }
}

// Services and proxies quote the key they were given; Orlo speaks, logs and copies their
// words, so the key is struck from them first.
TEST(AskAboutImage, AKeyQuotedByTheServerIsSpokenLoggedAndCopiedStruckOut) {
    // The quoted key is the one the rig sends in its Authorization header, so the striking out has
    // a real match to find.
    const std::string quoted = "Incorrect API key provided: sk-test-key.";
    const std::string error = json{{"error", {{"message", quoted}}}}.dump();
    // The text in heard guards against a cheap pass: dropping the server's message altogether
    // would hide the key too, but would fail this part.
    struct Case {
        const char* name;
        HttpResult result;
        std::string heard;  // in what is spoken or logged
    };
    // The broken JSON ends inside a string, right after the key and a space. The parser's own
    // message quotes what it last read, so the key could get out through the error text although
    // no answer was decoded.
    const std::vector<Case> cases = {
        {"an error answer", {std::nullopt, 401, error}, "HTTP Error: Status code 401"},
        {"an error with status 200", {std::nullopt, 200, error}, "provided: [API key]."},
        {"JSON broken just after the key",
         {std::nullopt, 200, R"({"choices": [{"message": {"content": "sk-test-key )"},
         "last read: '\"[API key] '"},
        {"an answer", {std::nullopt, 200, gptAnswer("Your key is sk-test-key.")}, "[API key]."},
        {"a connection error",
         {HttpError{false, "Refused sk-test-key"}, std::nullopt, ""},
         "Refused [API key]"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AiTestRig rig;
        rig.ai->askAboutImage(nullptr);
        rig.http.respond(0, test.result);
        rig.mainThread.drain();
        // Log, both speech lists and clipboard are pooled, so a key that escapes through any one
        // of them fails the test.
        Strings everything = rig.logger.messages();
        for (const Strings& more :
             {rig.speech.synthesized(), rig.speech.spoken(), rig.clipboard.texts}) {
            everything.insert(everything.end(), more.begin(), more.end());
        }
        bool heard = false;
        for (const std::string& text : everything) {
            EXPECT_EQ(text.find("sk-test-key"), std::string::npos) << text;
            // One text holding the expected words is enough, wherever it turned up; the key, by
            // contrast, must be missing from every text.
            heard = heard || text.find(test.heard) != std::string::npos;
        }
        EXPECT_TRUE(heard) << "the rest of the server's words still reach the user";
    }
}

TEST(AskAboutImage, ASecondAskSilencesTheFirstWhetherOrNotItsAnswerHasArrived) {
    AiTestRig rig;
    rig.ai->askAboutImage(nullptr);
    rig.ai->askAboutImage(nullptr);
    // Starting the second ask destroys the first request, and the fake then refuses to answer it:
    // respondOk returns false.
    EXPECT_TRUE(rig.http.sent[0]->destroyed);
    EXPECT_FALSE(rig.http.respondOk(0, gptAnswer("first")));
    rig.http.respondOk(1, gptAnswer("second"));
    rig.mainThread.drain();
    ASSERT_EQ(rig.speech.spoken().size(), 1u);
    EXPECT_EQ(rig.speech.spoken()[0].rfind("second\n", 0), 0u);

    // An answer whose effects wait for the main thread when the next ask starts.
    rig.http.sent.clear();
    // The list of sent requests was just cleared, so index 0 now means this third ask.
    rig.ai->askAboutImage(nullptr);
    rig.http.respondOk(0, gptAnswer("third"));
    // The third answer has arrived but its effects are still queued. This ask must invalidate
    // them, because there is no longer a pending request whose destruction could stop them.
    rig.ai->askAboutImage(nullptr);
    rig.mainThread.drain();
    // The single entry is still "second": the third answer was dropped and the fourth ask never
    // got one.
    EXPECT_EQ(rig.speech.spoken().size(), 1u);
    EXPECT_EQ(rig.clipboard.texts.size(), 1u);
}

TEST(AskAboutImage, PromptDialogEditsThePromptInMemory) {
    AiTestRig rig;
    rig.settings.useLastPrompt = false;
    // Dialog answers are queued before the ask, which takes them while it runs. This one presses
    // Ok with the field emptied.
    rig.dialogs.answers.push_back({kFirstButton, ""});
    rig.ai->askAboutImage(nullptr);

    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    const AlertSpec& alert = rig.dialogs.shown[0];
    EXPECT_EQ(alert.message, "Prompt");
    EXPECT_EQ(alert.buttons, (Strings{"Ok", "Cancel"}));
    ASSERT_TRUE(alert.textField);
    EXPECT_EQ(alert.textField->text, "What is this?");
    EXPECT_EQ(alert.textField->width, 200);
    EXPECT_EQ(alert.textField->height, 24);
    EXPECT_EQ(rig.dialogs.focusReturns, 1);

    // An emptied field counts as a prompt, so "What is this?" is replaced rather than kept. The
    // zero commits show that the change stays in the settings object and is not written to the
    // preferences.
    EXPECT_EQ(rig.settings.prompt, "");
    EXPECT_EQ(rig.preferences.commits, 0);
    EXPECT_EQ(rig.body(0)["messages"][1]["content"][0]["text"], "");
}

TEST(AskAboutImage, CancelledPromptDialogSendsNothing) {
    AiTestRig rig;
    rig.settings.useLastPrompt = false;
    // kFirstButton + 1 is the second button, Cancel. The text that comes with it must not reach
    // the settings.
    rig.dialogs.answers.push_back({kFirstButton + 1, "ignored"});
    rig.ai->askAboutImage(nullptr);
    EXPECT_TRUE(rig.http.sent.empty());
    EXPECT_EQ(rig.settings.prompt, "What is this?");
    // Not even the waiting notice is heard, so the prompt is settled before the notice is given.
    EXPECT_TRUE(rig.speech.synthesized().empty());
}

// With no dialog asked for, an empty stored prompt is a valid value and must not be taken for a
// missing one.
TEST(AskAboutImage, StoredPromptIsUsedWithoutDialogEvenWhenEmpty) {
    AiTestRig rig;
    rig.settings.prompt = "";
    rig.ai->askAboutImage(nullptr);
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.body(0)["messages"][1]["content"][0]["text"], "");
}

TEST(AskAboutImage, GivenImageIsSentWithoutCapture) {
    AiTestRig rig;
    rig.ai->askAboutImage(std::make_shared<const Image>(Image::blank(7, 5)));
    EXPECT_EQ(rig.target.imageCaptures, 0);
    const std::string url = rig.body(0)["messages"][1]["content"][1]["image_url"]["url"];
    // The fake encoder writes the picture's size instead of real JPEG data, so 7x5 in the URL
    // proves that the given image was the one encoded.
    const std::string jpeg = "JPEG 7x5";
    EXPECT_EQ(url,
              "data:image/jpeg;base64," +
                  base64Encode(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()));
}

TEST(AskAboutImage, FailedCaptureOrEncodingSendsNothing) {
    AiTestRig rig;
    rig.target.image = nullptr;
    rig.ai->askAboutImage(nullptr);
    EXPECT_TRUE(rig.http.sent.empty());

    AiTestRig failing;
    failing.encoder.failing = true;
    failing.ai->askAboutImage(nullptr);
    EXPECT_TRUE(failing.http.sent.empty());
    // The list holds the failure alone, without the waiting notice: encoding comes before the
    // notice, and the user is not told to wait for a request that is never sent.
    EXPECT_EQ(failing.speech.synthesized(), Strings{"Could not convert image to JPEG."});
}

TEST(AskAboutImage, MissingKeyOpensTheKeyDialogAfterThePromptAndGoesOnWithTheSavedKey) {
    AiTestRig rig;
    rig.settings.apiKey = "";
    rig.settings.useLastPrompt = false;
    // Answers are used in order, the first for the prompt dialog and the second for the key
    // dialog; swapping these two lines would store the prompt as the key.
    rig.dialogs.answers.push_back({kFirstButton, "Describe"});
    rig.dialogs.answers.push_back({kFirstButton, "sk-typed"});
    rig.ai->askAboutImage(nullptr);

    ASSERT_EQ(rig.dialogs.shown.size(), 2u);
    const AlertSpec& keyDialog = rig.dialogs.shown[1];
    EXPECT_EQ(keyDialog.message, "OpenAI API Key");
    EXPECT_EQ(keyDialog.informativeText, "Type your OpenAI API key below:");
    EXPECT_EQ(keyDialog.buttons, (Strings{"Save", "Cancel"}));
    ASSERT_TRUE(keyDialog.textField);
    EXPECT_EQ(keyDialog.textField->placeholder, "API Key");
    // The focus is given back once for each dialog, hence 2 here and 1 when only the prompt is
    // asked for.
    EXPECT_EQ(rig.dialogs.focusReturns, 2);

    // The typed key is usable before the drain, while the outcome of storing it is known only
    // afterwards. The request therefore need not wait for the keyring.
    EXPECT_EQ(rig.settings.apiKey, "sk-typed");
    rig.mainThread.drain();  // the keyring's answer
    // The key is stored as its bare characters, without a terminating zero.
    EXPECT_EQ(rig.secrets.secrets[kApiKeyAccount],
              (std::vector<std::uint8_t>{'s', 'k', '-', 't', 'y', 'p', 'e', 'd'}));
    EXPECT_TRUE(rig.logger.contains("API key stored successfully."));
    ASSERT_EQ(rig.http.sent.size(), 1u);
    EXPECT_EQ(rig.header(0, "Authorization"), "Bearer sk-typed");
}

TEST(AskAboutImage, KeyDialogCancelledOrSavedEmptySendsNothing) {
    // Cancel with text in the field and Save with an empty field must end alike: no request, no
    // speech and the key still empty.
    for (const AlertResponse& answer :
         {AlertResponse{kFirstButton + 1, "sk-ignored"}, AlertResponse{kFirstButton, ""}}) {
        AiTestRig rig;
        rig.settings.apiKey = "";
        rig.dialogs.answers.push_back(answer);
        rig.ai->askAboutImage(nullptr);
        EXPECT_TRUE(rig.http.sent.empty());
        EXPECT_TRUE(rig.speech.synthesized().empty());
        EXPECT_EQ(rig.settings.apiKey, "");
    }
}

TEST(ApiKeyDialog, KeyringFailureIsLoggedWithItsStatusAndTheKeyKeptForTheRun) {
    AiTestRig rig;
    rig.secrets.failing = true;
    rig.dialogs.answers.push_back({kFirstButton, "sk-memory-only"});
    // The dialog is called directly, without an ask, so the only effects are those of saving the
    // key. A failed store leaves the typed key in the settings.
    presentApiKeyInputDialog(rig.dialogs, rig.settings, rig.apiKeys);
    rig.mainThread.drain();
    EXPECT_EQ(rig.settings.apiKey, "sk-memory-only");
    EXPECT_TRUE(rig.logger.contains("Failed to store API key with error: -1"));
}

TEST(GptCost, SinglePrecisionCentsInTheirShortestForm) {
    struct Case {
        std::int64_t prompt;
        std::int64_t completion;
        const char* printed;
    };
    // A prompt token costs 0.0005 cents and a completion token 0.0015, so 1000 and 200 give 0.5 +
    // 0.3 = 0.8. For 25000 and 4096 the exact sum is 12.5 + 6.144 = 18.644; the trailing 001 is
    // single-precision rounding, so computing in double would change the text.
    for (const Case& test : {Case{0, 0, "0.0"}, Case{1, 0, "0.0005"}, Case{1000, 200, "0.8"},
                             Case{25000, 4096, "18.644001"}, Case{2000, 0, "1.0"}}) {
        EXPECT_EQ(formatCost(gptCost(test.prompt, test.completion)), test.printed)
            << test.prompt << " prompt, " << test.completion << " completion tokens";
    }
}

TEST(AskAboutImage, PromptWithQuotesBackslashesAndLineFeedsTravelsUnchanged) {
    AiTestRig rig;
    // The text mixes a backslash followed by the letter n with a real line feed, so escaping that
    // confuses the two, or is applied twice, shows up after parsing.
    const std::string tricky = "Say \"hi\"\\n and\nthen \\ stop\t\u00e9";
    rig.settings.prompt = tricky;
    rig.settings.systemPrompt = "";
    rig.ai->askAboutImage(nullptr);
    const json body = rig.body(0);
    EXPECT_EQ(body["messages"][1]["content"][0]["text"], tricky);
    // An empty system prompt still travels as message 0, which keeps the user's message at index
    // 1.
    EXPECT_EQ(body["messages"][0]["content"], "");
    // This looks at the raw body: the prompt's line feed must be there in escaped form, and the
    // JSON must not be laid out over several lines.
    EXPECT_EQ(rig.http.request(0).body.find('\n'), std::string::npos) << "compact JSON";
}

// A refused request has no content; the refusal is the answer, with its token lines.
TEST(AskAboutImage, AnOpenAIRefusalIsSpokenAsTheAnswer) {
    AiTestRig rig;
    rig.ai->askAboutImage(nullptr);
    json answer = json::parse(gptAnswer("unused", 10, 5));
    // The whole message object is replaced. Its null content would be a decoding error by itself;
    // the refusal beside it is what makes the answer usable.
    answer["choices"][0]["message"] = {
        {"role", "assistant"}, {"content", nullptr}, {"refusal", "I can't help with that."}};
    rig.http.respondOk(0, answer.dump());
    rig.mainThread.drain();
    const std::string expected =
        "I can't help with that.\nPrompt tokens: 10\nCompletion tokens: 5\nTotal tokens: 15\n"
        "Cost: " +
        formatCost(gptCost(10, 5)) + " cents";
    // The refusal takes the full path of an answer, to speech and clipboard, with 10 + 5 = 15
    // tokens and a cost line.
    EXPECT_EQ(rig.speech.spoken(), Strings{expected});
    EXPECT_EQ(rig.clipboard.texts, Strings{expected});
    EXPECT_EQ(rig.speech.synthesized().size(), 1u) << "no decoding error";
}

TEST(AskAboutImage, ANullContentWithoutRefusalIsStillUndecodable) {
    AiTestRig rig;
    rig.ai->askAboutImage(nullptr);
    json answer = json::parse(gptAnswer("unused"));
    // Only the content is changed and no refusal is added, the counterpart to the refusal test:
    // accepting a refusal must not make every null content acceptable.
    answer["choices"][0]["message"]["content"] = nullptr;
    rig.http.respondOk(0, answer.dump());
    rig.mainThread.drain();
    ASSERT_EQ(rig.speech.synthesized().size(), 2u);
    EXPECT_EQ(rig.speech.synthesized()[1].rfind("Error decoding JSON: ", 0), 0u);
}

// Another model of a compatible service: its name is sent, its prices are unknown, so the
// answer keeps the token lines but has no cost line.
TEST(AskAboutImage, AnotherOpenAIModelIsAskedAndItsAnswerHasNoCostLine) {
    AiTestRig rig;
    rig.settings.openAIModel = "gpt-4.1-mini";
    // The endpoint setting is used as the complete URL, with no path added to it.
    rig.settings.openAIEndpoint = "http://192.168.1.5:1234/v1/chat/completions";
    rig.ai->askAboutImage(nullptr);
    EXPECT_EQ(rig.http.request(0).url, "http://192.168.1.5:1234/v1/chat/completions");
    EXPECT_EQ(rig.body(0)["model"], "gpt-4.1-mini");
    rig.http.respondOk(0, gptAnswer("A cat."));
    rig.mainThread.drain();
    // The token counts are the ones that cost 0.8 cents with the default model, so the missing
    // line is due to the model alone. The text ends without a line feed.
    EXPECT_EQ(rig.speech.spoken(),
              Strings{"A cat.\nPrompt tokens: 1000\nCompletion tokens: 200\nTotal tokens: 1200"});
}

}  // namespace
}  // namespace orlo
