// The AI description over real HTTP: libcurl against loopback servers in this process that
// speak the OpenAI, Ollama and llama.cpp protocols, with Qt's JPEG encoder.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "core/ai/ai_description.hpp"
#include "core/support/base64.hpp"
#include "core/support/file_logger.hpp"
#include "core/support/utf8.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/http/curl_http_client.hpp"
#include "linux/image/qt_jpeg_encoder.hpp"
#include "support/ai_loopback_rig.hpp"
#include "support/loopback_server.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::closedLoopbackPort;
using testing_support::LoopbackRig;
using testing_support::LoopbackServer;
using Strings = std::vector<std::string>;

// Builds a complete answer around the content. Tests use it as it is, cut a field from it or pad
// it to an exact size; the usage numbers add up, 1000 + 200 = 1200.
std::string gptAnswer(const std::string& content) {
    // The extra braces around the single choice make "choices" an array holding one object rather
    // than the object itself.
    return json{
        {"id", "chatcmpl-7"},
        {"object", "chat.completion"},
        {"model", "gpt-4o-2024-08-06"},
        {"choices",
         {{{"index", 0},
           {"message", {{"role", "assistant"}, {"content", content}}},
           {"finish_reason", "stop"}}}},
        {"usage", {{"prompt_tokens", 1000}, {"completion_tokens", 200}, {"total_tokens", 1200}}}}
        .dump();
}

// A chat-completions service as OpenAI documents it: bearer key, JSON body, JSON answer.
struct OpenAiServer {
    LoopbackServer server;
    std::string answer = gptAnswer("A red square on white.");
    int status = 200;
    // The handler reads the answer and the status when a request comes in, so a test can set both
    // after construction. The route is registered before the server starts.
    OpenAiServer() {
        server.server().Post("/v1/chat/completions", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
            // A request that lost its bearer key gets a 401 without a body, so a missing header
            // shows up as a failed exchange in the tests that expect an answer.
            if (request.get_header_value("Authorization").rfind("Bearer ", 0) != 0) {
                response.status = 401;
                return;
            }
            response.status = status;
            response.set_content(answer, "application/json");
        });
        server.start();
    }
    std::string url() const { return server.url("/v1/chat/completions"); }
};

TEST(AiOverLoopback, OpenAiRequestBodyAndAnswer) {
    OpenAiServer openAi;
    LoopbackRig rig(Engine::gpt);
    rig.settings.openAIEndpoint = openAi.url();
    rig.build("", "");
    rig.ai->askAboutImage(nullptr);
    // The answer comes back from another thread, so the test has to wait for it before it looks at
    // the records.
    ASSERT_TRUE(rig.waitForSpoken(1));

    const std::string expected =
        "A red square on white.\nPrompt tokens: 1000\nCompletion tokens: 200\nTotal tokens: "
        "1200\nCost: 0.8 cents";
    EXPECT_EQ(rig.speech.spoken(), Strings{expected});
    EXPECT_EQ(rig.clipboard.texts, Strings{expected});
    // The fake keeps two lists: the waiting notice and the failures land in synthesized(), a
    // model's answer in spoken(). The other tests rely on this split.
    EXPECT_EQ(rig.speech.synthesized(), Strings{"Getting response from GPT... Please wait..."});

    const auto received = openAi.server.received();
    // Has to be an assertion that stops the test, because the lines below index the first request.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].header("Authorization"), "Bearer sk-loopback");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    const json body = json::parse(received[0].body);
    EXPECT_EQ(body["model"], "gpt-4o");
    EXPECT_EQ(body["max_tokens"], 4096);
    // The parentheses around the json value keep the preprocessor from splitting the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(body["messages"][0], (json{{"role", "system"}, {"content", "Be brief."}}));
    EXPECT_EQ(body["messages"][1]["role"], "user");
    EXPECT_EQ(body["messages"][1]["content"][0],
              (json{{"type", "text"}, {"text", "What is this?"}}));
    EXPECT_EQ(body["messages"][1]["content"][1]["type"], "image_url");
    const std::string url = body["messages"][1]["content"][1]["image_url"]["url"];
    const std::string prefix = "data:image/jpeg;base64,";
    // A search backwards from position 0 can match only at the start, so a result of 0 means that
    // the URL begins with the prefix.
    ASSERT_EQ(url.rfind(prefix, 0), 0u);
    const auto jpeg = base64Decode(url.substr(prefix.size()));
    ASSERT_TRUE(jpeg);
    ASSERT_GT(jpeg->size(), 2u);
    // FF D8 is the marker that opens a JPEG file, so this shows that the image survived both the
    // encoding and the base64 step.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
}

TEST(AiOverLoopback, FailuresOfTheExchangeAreSpoken) {
    struct Case {
        std::string name;
        int status;
        std::string answer;
        bool closed;
        std::string spoken;  // the prefix of what follows the waiting notice
    };
    // One case for each stage that can fail: the status, the connection and the decoding. The
    // decoding case ends its text at the colon because the parser's own message follows.
    const std::vector<Case> cases = {
        {"server error", 500, "{\"error\": {\"message\": \"boom\"}}", false,
         "HTTP Error: Status code 500"},
        {"closed port", 200, "", true, "Connection error: Could not connect to the server."},
        {"undecodable body", 200, "Gateway says hello", false, "Error decoding JSON: "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Server and rig are made anew in each round, so the records start empty and index 1 is
        // this case's failure.
        OpenAiServer openAi;
        openAi.status = test.status;
        openAi.answer = test.answer;
        LoopbackRig rig(Engine::gpt);
        rig.settings.openAIEndpoint =
            test.closed ? "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/v1"
                        : openAi.url();
        rig.build("", "");
        rig.ai->askAboutImage(nullptr);
        // Two texts are due: the waiting notice at index 0, then the failure at index 1.
        ASSERT_TRUE(rig.waitForSynthesized(2));
        EXPECT_EQ(rig.speech.synthesized()[1].rfind(test.spoken, 0), 0u)
            << rig.speech.synthesized()[1];
        EXPECT_TRUE(rig.clipboard.texts.empty());
    }
}

// An answer longer than any service gives is not read whole: announced or streamed without a
// length, it is refused with a spoken sentence and nothing reaches the clipboard.
TEST(AiOverLoopback, AnAnswerLongerThanTheLimitIsRefusedAndSaidSo) {
    // The two rounds reach the limit differently: an announced length can be judged from the
    // header, while a chunked body has none and must be counted as it arrives.
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced length" : "streamed");
        LoopbackServer server;
        server.server().Post("/v1/chat/completions", [announced](const httplib::Request&,
                                                                 httplib::Response& response) {
            if (announced) {
                // One byte over is the smallest answer that must be refused; the test of the exact
                // limit below covers the other side of the border.
                response.set_content(std::string(kMaxAnswerBytes + 1, ' '), "application/json");
                return;
            }
            response.set_chunked_content_provider(
                "application/json",
                [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                    const std::string block(1 << 20, ' ');
                    // The count is checked before a block is written, so the stream passes the
                    // limit by no more than one block of 1 MiB. With a limit of 8 MiB, eight
                    // blocks only equal it, a ninth is sent, and the next call ends the stream.
                    if (sent > kMaxAnswerBytes) {
                        sink.done();
                        return true;
                    }
                    sent += block.size();
                    // The write fails once the client has hung up, and handing that on ends the
                    // stream early.
                    return sink.write(block.data(), block.size());
                });
        });
        server.start();
        LoopbackRig rig(Engine::gpt);
        rig.settings.openAIEndpoint = server.url("/v1/chat/completions");
        rig.build("", "");
        rig.ai->askAboutImage(nullptr);
        ASSERT_TRUE(rig.waitForSynthesized(2));
        // The whole sentence is compared here, not just its start, so nothing may follow it.
        EXPECT_EQ(rig.speech.synthesized()[1], std::string("Connection error: ") + kAnswerTooLong);
        EXPECT_TRUE(rig.clipboard.texts.empty());
        EXPECT_TRUE(rig.speech.spoken().empty());
    }
}

// Holds the network thread inside the answer handler (at its log line) until it is opened.
class GateLogger final : public Logger {
  public:
    // Messages with another start pass at once. The wait gives up the mutex while it sleeps, so
    // the test can still look at the gate and open it. It has no time limit: whoever uses this
    // logger with an answer must call open(). Once open, the gate stays open for later messages.
    void log(std::string_view message) override {
        if (message.rfind("GPT-4V: ", 0) != 0) return;
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // The flag is looked at before sleeping, so a thread that reached the gate earlier is not
    // missed. Gives false after 10 seconds.
    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return held_; });
    }
    void open() {
        // The flag changes under the lock, so a logger between its check and its sleep cannot miss
        // the wake-up.
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool opened() {
        std::lock_guard lock(mutex_);
        return open_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
};

// Orlo quitting while an answer is being handled: the engines stay until the handler is done
// (the sanitizer build reports the handler's use of an engine that went before it).
TEST(AiOverLoopback, GoingWhileAnAnswerIsHandledWaitsForTheHandler) {
    OpenAiServer openAi;
    openAi.answer = gptAnswer("A cat");
    // Declared before the rig so that it outlives it: the rig's network thread may be inside log()
    // until the rig is gone.
    GateLogger gate;
    LoopbackRig rig(Engine::gpt, &gate);
    rig.settings.openAIEndpoint = openAi.url();
    rig.build("", "");
    rig.ai->askAboutImage(nullptr);
    ASSERT_TRUE(gate.waitUntilHeld());
    // The gate has to be opened from a second thread, because this one is about to block in
    // reset(). The 200 ms give reset() time to begin while the handler is still held.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(200ms);
        gate.open();
    });
    // Has to block until the handler returns. If it came back early, the gate would still be
    // closed and the check below would fail.
    rig.ai.reset();
    EXPECT_TRUE(gate.opened()) << "the description went while its handler still ran";
    // A thread that is still joinable when it is destroyed ends the program, so it is joined
    // before the scope closes.
    opener.join();
}

TEST(AiOverLoopback, AnAnswerOfExactlyTheLimitIsReadAndLoggedOnce) {
    OpenAiServer openAi;
    const std::string frame = gptAnswer("");
    // The answer with empty content gives the size of the JSON around it, and the letter a needs
    // no escaping, so each one adds one byte. With a limit of 1000 and a frame of 300, 700 letters
    // fill it exactly.
    openAi.answer = gptAnswer(std::string(kMaxAnswerBytes - frame.size(), 'a'));
    ASSERT_EQ(openAi.answer.size(), kMaxAnswerBytes);
    LoopbackRig rig(Engine::gpt);
    rig.settings.openAIEndpoint = openAi.url();
    rig.build("", "");
    rig.ai->askAboutImage(nullptr);
    ASSERT_TRUE(rig.waitForSpoken(1));
    EXPECT_EQ(rig.clipboard.texts.size(), 1u);
    // Counts the log messages that hold the whole body, so a second copy written elsewhere in the
    // handling would be noticed.
    std::size_t bodies = 0;
    for (const auto& message : rig.logger.messages()) {
        if (message.find(openAi.answer) != std::string::npos) ++bodies;
    }
    EXPECT_EQ(bodies, 1u);
}

// Bytes that are no UTF-8 make the answer undecodable; what is said about it holds no stray
// byte, whichever engine answered.
TEST(AiOverLoopback, InvalidUtf8InAnAnswerNeverReachesSpeech) {
    OpenAiServer openAi;
    openAi.answer = gptAnswer("A cat");
    // The bytes go in after the JSON was built, because the library's dump() throws on invalid
    // UTF-8. FF occurs nowhere in UTF-8, and C0 80 is an overlong form that the standard forbids.
    openAi.answer.replace(openAi.answer.find("A cat"), 5, "A \xFF\xC0\x80 cat");
    LoopbackRig rig(Engine::gpt);
    rig.settings.openAIEndpoint = openAi.url();
    rig.build("", "");
    rig.ai->askAboutImage(nullptr);
    ASSERT_TRUE(rig.waitForSynthesized(2));
    // The result is not used: the wait gives a text that is spoken late the time to arrive before
    // both lists are checked.
    rig.waitFor([&] { return !rig.speech.spoken().empty(); });
    for (const auto& said : rig.speech.synthesized()) EXPECT_TRUE(isValidUtf8(said)) << said;
    for (const auto& said : rig.speech.spoken()) EXPECT_TRUE(isValidUtf8(said)) << said;
    EXPECT_EQ(rig.speech.synthesized()[1].rfind("Error decoding JSON: ", 0), 0u);
    EXPECT_NE(rig.speech.synthesized()[1].find("\xEF\xBF\xBD"), std::string::npos)
        << "the stray bytes are shown as replacement characters";
}

// The answer is sound JSON with a good status but no choice in it, which counts as neither an
// answer nor an error.
TEST(AiOverLoopback, EmptyChoicesStaySilent) {
    OpenAiServer openAi;
    json answer = json::parse(gptAnswer("unused"));
    answer["choices"] = json::array();
    openAi.answer = answer.dump();
    LoopbackRig rig(Engine::gpt);
    rig.settings.openAIEndpoint = openAi.url();
    rig.build("", "");
    rig.ai->askAboutImage(nullptr);
    // Nothing will be spoken that could be waited for, so the log line marks the moment the answer
    // came in. Draining the main thread then lets anything queued show itself before silence is
    // checked.
    ASSERT_TRUE(rig.waitFor([&] { return rig.logger.contains("GPT-4V: " + openAi.answer); }));
    rig.mainThread.drain();
    EXPECT_TRUE(rig.speech.spoken().empty());
    // The one text is the waiting notice.
    EXPECT_EQ(rig.speech.synthesized().size(), 1u);
    EXPECT_TRUE(rig.clipboard.texts.empty());
}

// A llama.cpp server whose answer repeats the prompt it received; a prompt that starts with
// "USER: [img-1]\nslow" is held back until the test opens the gate.
struct LlamaServer {
    LoopbackServer server;
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex, because the test's thread sets it while a server thread waits for it.
    bool open = false;
    // Atomic because the test polls it without taking the mutex.
    std::atomic<int> slowArrived{0};
    LlamaServer() {
        server.server().Post(
            "/completion", [this](const httplib::Request& request, httplib::Response& response) {
                const json body = json::parse(request.body);
                const std::string prompt = body["prompt"];
                if (prompt.rfind("USER: [img-1]\nslow", 0) == 0) {
                    // Counted before the wait, so the test can tell that the request has reached
                    // the server while its answer is still held back.
                    ++slowArrived;
                    std::unique_lock lock(mutex);
                    // The wait ends after 10 seconds even if nobody opens the gate, so a failed
                    // test does not leave the server thread hanging.
                    changed.wait_for(lock, 10s, [this] { return open; });
                }
                response.set_content(json{{"content", "echo:" + prompt}, {"stop", true}}.dump(),
                                     "application/json");
            });
        server.start();
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(AiOverLoopback, LlamaCppPromptTravelsUnchangedWithItsImage) {
    LlamaServer llama;
    LoopbackRig rig(Engine::llamaCpp);
    // Holds what careless escaping would damage: quotes, a backslash, a real line break, and at
    // the end a backslash followed by the letter n, which must not turn into a line break.
    rig.settings.prompt = "Say \"hi\" \\ then\nstop \\n";
    rig.build("", llama.server.baseUrl());
    rig.ai->askAboutImage(nullptr);
    ASSERT_TRUE(rig.waitForSpoken(1));
    const std::string wrapped = "USER: [img-1]\n" + rig.settings.prompt + "\nASSISTANT:";
    // The echo shows the way back as well: the prompt is escaped into the request, parsed, escaped
    // into the answer and parsed again, and must come out the same.
    EXPECT_EQ(rig.speech.spoken(), Strings{"echo:" + wrapped});
    EXPECT_EQ(rig.clipboard.texts, Strings{"echo:" + wrapped});

    const json body = json::parse(llama.server.received().back().body);
    EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.1);
    EXPECT_EQ(body["prompt"], wrapped);
    EXPECT_EQ(body["n_predict"], 4096);
    ASSERT_EQ(body["image_data"].size(), 1u);
    // The id has to agree with the number in the prompt's [img-1], which is how the prompt refers
    // to the picture.
    EXPECT_EQ(body["image_data"][0]["id"], 1);
    const auto jpeg = base64Decode(body["image_data"][0]["data"].get<std::string>());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ((*jpeg)[0], 0xFF);
}

TEST(AiOverLoopback, TwoAsksInQuickSuccessionSpeakOnlyTheSecondAnswer) {
    LlamaServer llama;
    LoopbackRig rig(Engine::llamaCpp);
    rig.build("", llama.server.baseUrl());
    // Set after build(), so this also relies on the prompt being read at the time of each ask.
    rig.settings.prompt = "slow first";
    rig.ai->askAboutImage(nullptr);
    // The second ask must not start before the first is inside the server, or there would be no
    // running request for it to replace.
    ASSERT_TRUE(rig.waitFor([&] { return llama.slowArrived > 0; }));
    rig.settings.prompt = "second";
    rig.ai->askAboutImage(nullptr);
    ASSERT_TRUE(rig.waitForSpoken(1));
    // The first answer is let go only after the second was spoken. The pause and the drain then
    // give it the chance to be heard wrongly, which the checks below would catch.
    llama.release();
    std::this_thread::sleep_for(100ms);
    rig.mainThread.drain();

    EXPECT_EQ(rig.speech.spoken(), Strings{"echo:USER: [img-1]\nsecond\nASSISTANT:"});
    EXPECT_EQ(rig.clipboard.texts.size(), 1u);
    // Two waiting notices and nothing else: the cancelled request says nothing.
    EXPECT_EQ(rig.speech.synthesized().size(), 2u);
}

TEST(AiOverLoopback, OllamaModelChoiceThenGeneration) {
    LoopbackServer ollama;
    // Of the three models only llava:7b lists the "clip" family, and that is the one the test
    // expects to be chosen. The null families of the last one must be read without an error.
    ollama.server().Get("/api/tags", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            json{{"models",
                  {{{"name", "llama3:latest"}, {"details", {{"families", {"llama"}}}}},
                   {{"name", "llava:7b"}, {"details", {{"families", {"llama", "clip"}}}}},
                   {{"name", "tiny"}, {"details", {{"families", nullptr}}}}}}}
                .dump(),
            "application/json");
    });
    ollama.server().Post("/api/generate", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            json{{"model", "llava:7b"}, {"response", " A square."}, {"done", true}}.dump(),
            "application/json");
    });
    ollama.start();
    LoopbackRig rig(Engine::ollama);
    rig.build(ollama.baseUrl(), "");

    rig.ai->askAboutImage(nullptr);
    // The first ask only settles the model and says nothing, so the test waits for the model
    // itself. The second ask is the one that sends the picture.
    ASSERT_TRUE(rig.waitFor([&] { return rig.ai->ollama().model().has_value(); }));
    EXPECT_EQ(rig.ai->ollama().model(), "llava:7b");
    EXPECT_TRUE(rig.speech.synthesized().empty());

    rig.ai->askAboutImage(nullptr);
    ASSERT_TRUE(rig.waitForSpoken(1));
    EXPECT_EQ(rig.speech.spoken(), Strings{" A square."});
    EXPECT_EQ(rig.clipboard.texts, Strings{" A square."});
    EXPECT_EQ(rig.speech.synthesized(),
              Strings{"Getting response from llava:7b... Please wait..."});

    const auto received = ollama.received();
    // One request for the list, three in between, as many as there are models, and the generation
    // last at index 4.
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/api/tags");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(received[1].path, "/api/show");  // this server has none: the families decide
    const json body = json::parse(received[4].body);
    // Model, prompt, stream and images, and no further field.
    EXPECT_EQ(body.size(), 4u);
    EXPECT_EQ(body["model"], "llava:7b");
    EXPECT_EQ(body["prompt"], "What is this?");
    EXPECT_EQ(body["stream"], false);
    ASSERT_EQ(body["images"].size(), 1u);
    const auto jpeg = base64Decode(body["images"][0].get<std::string>());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ((*jpeg)[0], 0xFF);
}

TEST(AiOverLoopback, ExploreAnswersFromTheServer) {
    // The line break inside the raw string is plain white space between JSON fields, so the parser
    // accepts it.
    const std::string areas =
        R"([{"label": "Toolbar", "uid": 1, "description": "Buttons", "content": "Save, Open",
             "boundingBox": [0.0, 0.9, 1.0, 0.1]}])";
    struct Case {
        std::string content;
        bool navigates;
        const char* spoken;
    };
    // In order: a block with text around it is found; the tag in capitals is not recognized; of
    // two blocks the first counts, since the empty second one would give no lines; and a uid
    // written as a string instead of a number makes the block unparsable.
    const std::vector<Case> cases = {
        {"Here is the segmentation:\n```json\n" + areas + "\n```\nLet me know.", true,
         "Finished scanning Editor, notes.txt"},
        {"```JSON\n" + areas + "\n```", false,
         "Cannot extract JSON string from the response. Try again."},
        {"```json\n" + areas + "\n```\n```json\n[]\n```", true,
         "Finished scanning Editor, notes.txt"},
        {"```json\n[{\"label\": \"A\", \"uid\": \"1\", \"description\": \"d\", \"content\": \"c\", "
         "\"boundingBox\": [0, 0, 1, 1]}]\n```",
         false, "Cannot parse the JSON string. Try again."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.content);
        LoopbackServer server;
        server.server().Post(
            "/completion", [&](const httplib::Request&, httplib::Response& response) {
                response.set_content(json{{"content", test.content}}.dump(), "application/json");
            });
        server.start();
        LoopbackRig rig(Engine::llamaCpp);
        rig.build("", server.baseUrl());
        rig.ai->explore();
        // The outcome lands in either list, so the sizes are added: the notice and the result make
        // two in both cases.
        ASSERT_TRUE(rig.waitFor(
            [&] { return rig.speech.spoken().size() + rig.speech.synthesized().size() >= 2; }));
        const Strings all = test.navigates ? rig.speech.spoken() : rig.speech.synthesized();
        EXPECT_EQ(all.back(), test.spoken);
        EXPECT_EQ(rig.navigation.navigationActive, test.navigates);
        // The single area becomes a single line, and a refused answer leaves the navigation empty.
        EXPECT_EQ(rig.navigation.lines.size(), test.navigates ? 1u : 0u);
    }
}

TEST(AiOverLoopback, TheKeyNeverReachesTheLogOrTheOutput) {
    // A value that would not turn up by chance, with a word in the middle that can be searched for
    // on its own if the key were printed in part.
    const std::string key = "sk-CANARY-7f3a9e21-do-not-print";
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    std::string everything;
    {
        // Lives in an inner block so that the logger is gone before the console file is read back.
        // Standard output and error are captured from here on as well.
        FileLogger fileLogger(
            std::nullopt, [] { return false; }, console);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Three statuses with two answers each make six exchanges, covering success, refusal,
        // server error and an undecodable body.
        for (const int status : {200, 401, 500}) {
            OpenAiServer openAi;
            openAi.status = status;
            for (const std::string& answer : {gptAnswer("Fine."), std::string("not json")}) {
                openAi.answer = answer;
                LoopbackRig rig(Engine::gpt, &fileLogger);
                rig.settings.apiKey = key;
                rig.settings.openAIEndpoint = openAi.url();
                rig.build("", "");
                rig.ai->askAboutImage(nullptr);
                ASSERT_TRUE(rig.waitFor([&] {
                    // A good answer adds to the spoken list and a failure adds a second
                    // synthesized text, so either one ends the wait.
                    return rig.speech.synthesized().size() >= 2 || !rig.speech.spoken().empty();
                }));
                // Shows that the key really was sent. Without this the searches at the end would
                // pass even if the key had never been used.
                EXPECT_EQ(openAi.server.received().back().header("Authorization"), "Bearer " + key);
                for (const auto& text : rig.speech.synthesized()) everything += text + "\n";
                for (const auto& text : rig.speech.spoken()) everything += text + "\n";
                for (const auto& text : rig.clipboard.texts) everything += text + "\n";
            }
        }
        // A connection that is refused takes a path without any answer, and its error text is
        // collected too.
        LoopbackRig refused(Engine::gpt, &fileLogger);
        refused.settings.apiKey = key;
        refused.settings.openAIEndpoint =
            "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
        refused.build("", "");
        refused.ai->askAboutImage(nullptr);
        ASSERT_TRUE(refused.waitForSynthesized(2));
        for (const auto& text : refused.speech.synthesized()) everything += text + "\n";
        everything += ::testing::internal::GetCapturedStdout();
        everything += ::testing::internal::GetCapturedStderr();
    }
    // The file was written through this same stream, and C requires a reposition before reading
    // from it. Here that also takes the reading to the start.
    std::rewind(console);
    char buffer[4096];
    std::size_t read = 0;
    std::string logged;
    while ((read = std::fread(buffer, 1, sizeof buffer, console)) > 0) logged.append(buffer, read);
    // Closing a file made by tmpfile() also deletes it.
    std::fclose(console);
    // An empty log would let the searches below pass without proving anything.
    ASSERT_NE(logged.find("GPT-4V: "), std::string::npos) << "the log was captured";
    everything += logged;

    // The text is searched for the whole key, for a piece of it, and for the header's name and
    // scheme, so a logged header would be noticed even with the key cut out.
    EXPECT_EQ(everything.find(key), std::string::npos);
    EXPECT_EQ(everything.find("CANARY"), std::string::npos);
    EXPECT_EQ(everything.find("Authorization"), std::string::npos);
    EXPECT_EQ(everything.find("Bearer"), std::string::npos);
}

}  // namespace
}  // namespace orlo::linux_backend
