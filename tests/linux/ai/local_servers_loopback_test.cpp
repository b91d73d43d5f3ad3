// Ollama and llama.cpp as their documentation describes today's servers, over real HTTP on
// loopback, answering whole and streamed: what Orlo sends, field by field, and what it says.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <nlohmann/json.hpp>

#include <atomic>

#include "core/support/base64.hpp"
#include "support/ai_loopback_rig.hpp"
#include "support/loopback_server.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::LoopbackRig;
using testing_support::LoopbackServer;
using Strings = std::vector<std::string>;

// The picture of a request decoded as a JPEG: its size, or 0 by 0 when it is none.
QSize jpegSize(const std::string& base64) {
    // Text that is not base64 and bytes that do not load as an image both return a default QSize,
    // which is invalid (-1 by -1). That never equals kPictureSize, so a comparison with it fails
    // instead of crashing the test.
    const auto bytes = base64Decode(base64);
    if (!bytes) return {};
    QImage image;
    if (!image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "JPEG")) return {};
    return image.size();
}
const QSize kPictureSize(32, 24);  // the rig's capture target

// Sends the pieces with a pause between them, as a model produces its words; stops without
// ending the chunked body when `cut` (the connection drops).
void streamPieces(httplib::Response& response, const char* type, Strings pieces,
                  std::chrono::milliseconds pause = 5ms, bool cut = false) {
    // httplib calls this provider again and again, and one call sends at most one piece. The
    // position lives in the mutable lambda's own `next`, and the pieces are moved into it because
    // the provider runs after the route handler has returned.
    response.set_chunked_content_provider(
        type, [pieces = std::move(pieces), pause, cut, next = std::size_t{0}](
                  std::size_t, httplib::DataSink& sink) mutable {
            if (next == pieces.size()) {
                // Returning false makes httplib abandon the response without the closing
                // zero-length chunk, so the client sees a broken transfer. sink.done() writes that
                // chunk and ends the body properly.
                if (cut) return false;
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(pause);
            const std::string& piece = pieces[next++];
            return sink.write(piece.data(), piece.size());
        });
}

// dump() without an indent gives a single line and escapes newlines inside strings, so one "data:"
// line holds the whole event. The blank line is what ends the event for the reader.
std::string sse(const json& event) {
    return "data: " + event.dump() + "\n\n";
}
// The extra pair of braces around the choice matters: nlohmann turns a list of string-and-value
// pairs into an object, and a list holding that object into an array. "choices" is therefore an
// array of one.
json chatChunk(const std::string& text) {
    return {
        {"id", "chatcmpl-1"},
        {"object", "chat.completion.chunk"},
        {"model", "gemma-3-4b-it"},
        {"choices", {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}};
}

// A llama.cpp server of today: "/props" with its modalities, "/v1/models" with the model's
// architecture, and the chat form, whole or streamed.
struct TodaysLlamaServer {
    // The route handlers capture `this`, so the struct has to stay where it was built. They read
    // the fields when a request arrives, which lets a test change them after construction as long
    // as it does so before the first ask.
    LoopbackServer server;
    // Has two effects: "/props" reports it, and when it is false the chat route answers 500
    // whatever the request holds.
    bool vision = true;
    // Ends the stream after its first two pieces without closing the chunked body. It wins over
    // `stall`, whose marker sits behind those two pieces and is cut off with the rest.
    bool cut = false;
    std::chrono::milliseconds stall{0};  // pause before the last word of a stream
    TodaysLlamaServer() {
        server.server().Get("/props", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(json{{"default_generation_settings", {{"n_ctx", 4096}}},
                                      {"total_slots", 1},
                                      {"model_path", "/models/gemma-3-4b-it-Q4_K_M.gguf"},
                                      {"chat_template", "{{ messages }}"},
                                      {"modalities", {{"vision", vision}, {"audio", false}}},
                                      {"build_info", "b5600-loopback"}}
                                     .dump(),
                                 "application/json");
        });
        server.server().Get("/v1/models", [](const httplib::Request&, httplib::Response& response) {
            // This id is also the file name at the end of model_path in "/props", and it is the
            // string the chat request must carry as "model". The stream chunks use a shorter name,
            // so the two cannot be mixed up in a check.
            response.set_content(json{{"object", "list"},
                                      {"data",
                                       {{{"id", "gemma-3-4b-it-Q4_K_M.gguf"},
                                         {"object", "model"},
                                         {"owned_by", "llamacpp"},
                                         {"meta", {{"n_params", 3880263168}}}}}}}
                                     .dump(),
                                 "application/json");
        });
        server.server().Post("/v1/chat/completions", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
            const json body = json::parse(request.body);
            // Reached only if a picture is posted although "/props" denied vision. The test
            // without vision expects GET requests alone, so this reply is the fallback that would
            // show up if the client skipped that check.
            if (!vision) {
                response.status = 500;
                response.set_content(
                    R"({"error":{"code":500,"message":"image input is not supported - hint: if this is unexpected, you may need to provide the mmproj","type":"server_error"}})",
                    "application/json");
                return;
            }
            // A request without "stream" counts as a whole answer. That answer has one sentence
            // where the streamed one has two, so the expected texts also prove which way the reply
            // travelled.
            if (!body.value("stream", false)) {
                response.set_content(
                    json{
                        {"choices",
                         {{{"index", 0},
                           {"message", {{"role", "assistant"}, {"content", "A small picture."}}},
                           {"finish_reason", "stop"}}}},
                        {"usage",
                         {{"prompt_tokens", 270}, {"completion_tokens", 4}, {"total_tokens", 274}}},
                        {"timings", {{"predicted_ms", 12.5}}}}
                        .dump(),
                    "application/json");
                return;
            }
            // The pieces are cut at awkward places on purpose of the checks: the first sentence
            // ends inside the second piece, a line starting with a colon is an SSE comment that
            // must add no text, and the finishing chunk has a delta without content.
            Strings pieces = {
                sse(chatChunk("A small ")),
                sse(chatChunk("picture. It is ")),
                ": keep-alive\n\n",
                sse(chatChunk("green.")),
                sse({{"choices",
                      {{{"index", 0}, {"delta", json::object()}, {"finish_reason", "stop"}}}}}),
                "data: [DONE]\n\n"};
            // The empty string is a marker for the pause, not something to send. At index 2 it
            // falls after "picture. It is ", so one full sentence and the start of another have
            // gone out before the silence.
            if (stall.count() > 0) pieces.insert(pieces.begin() + 2, "");
            if (cut) pieces.resize(2);
            // The local copy shadows the member so that the lambda captures a plain value. `cut =
            // cut` does the same for the other flag, and the provider then needs nothing from the
            // struct while it runs.
            const auto stall = this->stall;
            response.set_chunked_content_provider(
                "text/event-stream", [pieces, stall, cut = cut, next = std::size_t{0}](
                                         std::size_t, httplib::DataSink& sink) mutable {
                    if (next == pieces.size()) {
                        if (cut) return false;
                        sink.done();
                        return true;
                    }
                    const std::string piece = pieces[next++];
                    // Sleeping and returning true without writing keeps the connection open but
                    // silent, which is how a hung server looks to the client. The next call goes
                    // on with the following piece.
                    if (piece.empty()) {
                        std::this_thread::sleep_for(stall);
                        return true;
                    }
                    return sink.write(piece.data(), piece.size());
                });
        });
        // Started last, once the routes are registered, so no request can arrive before its
        // handler exists.
        server.start();
    }
};

// The ASSERT checks guard the indexing below them, but in a helper they leave only this function.
// The calling test carries on and is still marked as failed.
void expectChatPicture(const json& body) {
    ASSERT_EQ(body["messages"].size(), 1u);
    const json& user = body["messages"][0];
    EXPECT_EQ(user["role"], "user");
    ASSERT_EQ(user["content"].size(), 2u);
    // The parentheses around the json value are needed because the preprocessor splits macro
    // arguments at commas inside braces.
    EXPECT_EQ(user["content"][0], (json{{"type", "text"}, {"text", "What is this?"}}));
    EXPECT_EQ(user["content"][1]["type"], "image_url");
    const std::string url = user["content"][1]["image_url"]["url"];
    const std::string prefix = "data:image/jpeg;base64,";
    // rfind with position 0 tries only the start of the string, so this is a "starts with" test.
    // It has to hold before substr drops the prefix and leaves the bare base64 for jpegSize.
    ASSERT_EQ(url.rfind(prefix, 0), 0u);
    EXPECT_EQ(jpegSize(url.substr(prefix.size())), kPictureSize);
}

TEST(LocalServersOverLoopback, TodaysLlamaCppServerIsAskedInTheChatForm) {
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "streamed" : "whole");
        // A new server and rig for each mode give an empty request list and a client that has to
        // probe again, which the count of three requests below relies on.
        TodaysLlamaServer llama;
        LoopbackRig rig(Engine::llamaCpp);
        rig.settings.speakWhileAnswering = stream;
        // The trailing slash is deliberate input: the paths checked below must still read "/props"
        // and not "//props". Other tests pass the address without it.
        rig.build("", llama.server.baseUrl() + "/");
        rig.ai->askAboutImage(nullptr);
        ASSERT_TRUE(rig.waitFor([&] { return !rig.clipboard.texts.empty(); }));
        // The wait ends as soon as the clipboard has text. Draining the main thread runs what is
        // still queued, so the speech checks see the finished state.
        rig.mainThread.drain();

        // The stream's pieces join to "A small picture. It is green.", which is spoken as two
        // sentences, while the clipboard gets the joined text as one entry.
        EXPECT_EQ(rig.speech.spoken(), (stream ? Strings{"A small picture.", "It is green."}
                                               : Strings{"A small picture."}));
        EXPECT_EQ(rig.clipboard.texts,
                  Strings{stream ? "A small picture. It is green." : "A small picture."});
        EXPECT_EQ(rig.speech.synthesized(),
                  Strings{"Getting response from Llama.Cpp... Please wait..."});

        const auto received = llama.server.received();
        // Two probes and one question. This must be an ASSERT, since the lines below index up to
        // received[2].
        ASSERT_EQ(received.size(), 3u);
        EXPECT_EQ(received[0].method + " " + received[0].path, "GET /props");
        EXPECT_EQ(received[1].method + " " + received[1].path, "GET /v1/models");
        EXPECT_EQ(received[2].method + " " + received[2].path, "POST /v1/chat/completions");
        EXPECT_EQ(received[2].header("Content-Type"), "application/json");
        const json body = json::parse(received[2].body);
        // The five fields are model, temperature, max_tokens, stream and messages. Counting them
        // makes the test fail when an extra field is sent, which the single checks would not
        // notice.
        EXPECT_EQ(body.size(), 5u) << body.dump().substr(0, 200);
        EXPECT_EQ(body["model"], "gemma-3-4b-it-Q4_K_M.gguf");
        EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.1);
        EXPECT_EQ(body["max_tokens"], 4096);
        EXPECT_EQ(body["stream"], stream);
        expectChatPicture(body);
    }
}

TEST(LocalServersOverLoopback, ALlamaCppServerWithoutVisionIsSaidSoWithoutSendingThePicture) {
    TodaysLlamaServer llama;
    llama.vision = false;
    LoopbackRig rig(Engine::llamaCpp);
    rig.build("", llama.server.baseUrl());
    rig.ai->askAboutImage(nullptr);
    // The refusal is the first message synthesized, so the "Getting response" notice must not come
    // before it. The exact comparison below depends on that.
    ASSERT_TRUE(rig.waitForSynthesized(1));
    EXPECT_EQ(rig.speech.synthesized(),
              Strings{"The llama.cpp server has no vision model loaded."});
    // The probes are GET requests and the picture could only travel in a POST, so the method alone
    // shows that it was not sent.
    for (const auto& request : llama.server.received()) EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(rig.clipboard.texts.empty());
}

// Streams that go wrong: each is said once in plain words; what was spoken is not repeated and
// what arrived is on the clipboard.
TEST(LocalServersOverLoopback, AStreamThatBreaksOffOrStallsIsSaidOnce) {
    struct Case {
        const char* name;
        bool cut;
        std::chrono::milliseconds stall;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"connection dropped mid-stream", true, 0ms,
         "Connection error: The network connection was lost."},
        {"server stops answering mid-stream", false, 3000ms,
         "Connection error: The request timed out."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TodaysLlamaServer llama;
        llama.cut = test.cut;
        llama.stall = test.stall;
        LoopbackRig rig(Engine::llamaCpp);
        rig.settings.speakWhileAnswering = true;
        rig.build("", llama.server.baseUrl());
        // The limit must stay well below the 3000 ms stall, so that the client gives up while the
        // server is still asleep. It must also stay well above the normal gaps between pieces, or
        // the dropped connection would be reported as a timeout.
        rig.ai->exchange().setStreamIdleTimeout(1s);
        rig.ai->askAboutImage(nullptr);
        // The first message is the progress notice and the second is the error.
        ASSERT_TRUE(rig.waitForSynthesized(2));
        // The wait returns the moment the error appears, so a repeated error would come too late
        // to be seen. The short sleep and the drain give it time to show up and fail the
        // comparison.
        std::this_thread::sleep_for(50ms);
        rig.mainThread.drain();
        EXPECT_EQ(rig.speech.synthesized(),
                  (Strings{"Getting response from Llama.Cpp... Please wait...", test.said}));
        // Only the finished sentence is spoken; the fragment "It is " is not. The clipboard keeps
        // both, with the trailing space, because it holds the pieces exactly as they were joined.
        EXPECT_EQ(rig.speech.spoken(), Strings{"A small picture."});
        EXPECT_EQ(rig.clipboard.texts, Strings{"A small picture. It is "});
        // Stops the server while the rig still exists. Left to the destructors, the rig would go
        // first, as it was declared later.
        llama.server.stop();
    }
}

TEST(LocalServersOverLoopback, AnOlderLlamaCppServerIsAskedInTheCompletionForm) {
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "streamed" : "whole");
        LoopbackServer server;  // no /props, no /v1/models: a server from before them
        server.server().Post(
            "/completion", [](const httplib::Request& request, httplib::Response& response) {
                // In this form the client leaves "stream" out for a whole answer, as the
                // contains() check below demands, so the missing key has to mean false here.
                if (!json::parse(request.body).value("stream", false)) {
                    response.set_content(json{{"content", " A square."}, {"stop", true}}.dump(),
                                         "application/json");
                    return;
                }
                // The end is marked by "stop": true on an event with empty content, and no
                // "[DONE]" line follows. The texts " A" and " square." join to " A square.".
                streamPieces(response, "text/event-stream",
                             {sse({{"content", " A"}, {"stop", false}}),
                              sse({{"content", " square."}, {"stop", false}}),
                              sse({{"content", ""}, {"stop", true}, {"tokens_predicted", 3}})});
            });
        server.start();
        LoopbackRig rig(Engine::llamaCpp);
        rig.settings.speakWhileAnswering = stream;
        rig.build("", server.baseUrl());
        rig.ai->askAboutImage(nullptr);
        ASSERT_TRUE(rig.waitFor([&] { return !rig.clipboard.texts.empty(); }));
        rig.mainThread.drain();
        EXPECT_EQ(rig.clipboard.texts, Strings{" A square."});
        // The leading space is trimmed when sentences are spoken from a stream, but a whole answer
        // is spoken as received. The clipboard keeps the space in both modes.
        EXPECT_EQ(rig.speech.spoken(), Strings{stream ? "A square." : " A square."});

        const auto received = server.received();
        // Two requests precede the question even though this server has no routes for them, so the
        // client must take their failure as a sign to use the older form and not as an error.
        ASSERT_EQ(received.size(), 3u);
        const json body = json::parse(received[2].body);
        // The "[img-1]" tag in the prompt refers to the image_data entry with id 1, so the two
        // numbers have to change together.
        EXPECT_EQ(body["prompt"], "USER: [img-1]\nWhat is this?\nASSISTANT:");
        EXPECT_EQ(body["n_predict"], 4096);
        EXPECT_EQ(body.contains("stream"), stream);
        EXPECT_EQ(body["image_data"][0]["id"], 1);
        EXPECT_EQ(jpegSize(body["image_data"][0]["data"]), kPictureSize);
    }
}

// An Ollama server of today: vision is a capability in "/api/show", not a family in the list.
struct TodaysOllamaServer {
    LoopbackServer server;
    // The model without vision comes first, so a client that simply took the first entry would
    // fail. Tests may replace the list before the first ask, because the handlers read it on each
    // request.
    std::vector<std::pair<std::string, Strings>> models = {{"llama3.2:3b", {"completion", "tools"}},
                                                           {"gemma3:4b", {"completion", "vision"}}};
    TodaysOllamaServer() {
        server.server().Get(
            "/api/tags", [this](const httplib::Request&, httplib::Response& response) {
                json list = json::array();
                // The capabilities are left out of this reply, and both models get the family
                // "gemma3". The list alone therefore cannot tell which one reads pictures, and the
                // client has to ask "/api/show".
                for (const auto& [name, capabilities] : models) {
                    list.push_back(
                        {{"name", name},
                         {"model", name},
                         {"size", 3338801804},
                         {"details",
                          {{"format", "gguf"}, {"family", "gemma3"}, {"families", {"gemma3"}}}}});
                }
                response.set_content(json{{"models", list}}.dump(), "application/json");
            });
        server.server().Post(
            "/api/show", [this](const httplib::Request& request, httplib::Response& response) {
                const std::string name = json::parse(request.body).at("model");
                for (const auto& [known, capabilities] : models) {
                    if (known != name) continue;
                    response.set_content(json{{"modelfile", "FROM x"},
                                              {"details", {{"families", {"gemma3"}}}},
                                              {"capabilities", capabilities}}
                                             .dump(),
                                         "application/json");
                    return;
                }
                response.status = 404;
                response.set_content(R"({"error":"model not found"})", "application/json");
            });
        server.server().Post(
            "/api/generate", [](const httplib::Request& request, httplib::Response& response) {
                const json body = json::parse(request.body);
                // One JSON object per line: the newline is the only separator between the parts of
                // the streamed reply.
                auto line = [](const std::string& text, bool done) {
                    return json{{"model", "gemma3:4b"},
                                {"created_at", "2025-06-01T10:00:00Z"},
                                {"response", text},
                                {"done", done}}
                               .dump() +
                           "\n";
                };
                // at() throws when "stream" is missing, so this route needs the field to be sent
                // even when it is false. The llama.cpp routes accept its absence.
                if (!body.at("stream").get<bool>()) {
                    response.set_content(
                        json{{"model", "gemma3:4b"}, {"response", "A green bar."}, {"done", true}}
                            .dump(),
                        "application/json");
                    return;
                }
                // The first sentence ends in the middle of the second piece, so "A green" and "
                // bar. On" must be joined and split again to give "A green bar." and later "On
                // white.".
                streamPieces(response, "application/x-ndjson",
                             {line("A green", false), line(" bar. On", false),
                              line(" white.", false), line("", true)});
            });
        server.start();
    }
};

TEST(LocalServersOverLoopback, TodaysOllamaServerIsAskedWithItsVisionModel) {
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "streamed" : "whole");
        TodaysOllamaServer ollama;
        LoopbackRig rig(Engine::ollama);
        rig.settings.speakWhileAnswering = stream;
        rig.build(ollama.server.baseUrl(), "");
        rig.ai->askAboutImage(nullptr);
        // The first ask only finds the model: it says nothing and sends no picture. The second ask
        // below is the one that gets an answer, so this wait must finish before it.
        ASSERT_TRUE(rig.waitFor([&] { return rig.ai->ollama().model().has_value(); }));
        EXPECT_EQ(rig.ai->ollama().model(), "gemma3:4b");
        EXPECT_TRUE(rig.speech.synthesized().empty());

        rig.ai->askAboutImage(nullptr);
        ASSERT_TRUE(rig.waitFor([&] { return !rig.clipboard.texts.empty(); }));
        rig.mainThread.drain();
        EXPECT_EQ(rig.speech.spoken(),
                  (stream ? Strings{"A green bar.", "On white."} : Strings{"A green bar."}));
        EXPECT_EQ(rig.clipboard.texts, Strings{stream ? "A green bar. On white." : "A green bar."});
        EXPECT_EQ(rig.speech.synthesized(),
                  Strings{"Getting response from gemma3:4b... Please wait..."});

        const auto received = ollama.server.received();
        // One model list, one "/api/show" for each of the two models, and one "/api/generate". A
        // total of four also shows that the second ask reuses the model found by the first.
        ASSERT_EQ(received.size(), 4u);
        EXPECT_EQ(received[1].path, "/api/show");
        EXPECT_EQ(json::parse(received[1].body), (json{{"model", "llama3.2:3b"}}));
        EXPECT_EQ(json::parse(received[2].body), (json{{"model", "gemma3:4b"}}));
        EXPECT_EQ(received[3].path, "/api/generate");
        const json body = json::parse(received[3].body);
        EXPECT_EQ(body.size(), 4u);
        EXPECT_EQ(body["model"], "gemma3:4b");
        EXPECT_EQ(body["prompt"], "What is this?");
        EXPECT_EQ(body["stream"], stream);
        ASSERT_EQ(body["images"].size(), 1u);
        // Here the picture is bare base64 with no "data:" prefix, unlike the chat form, so it goes
        // to jpegSize unchanged.
        EXPECT_EQ(jpegSize(body["images"][0]), kPictureSize);
    }
}

TEST(LocalServersOverLoopback, AnOllamaServerWithoutAPictureModelIsSaidSoAtEveryAsk) {
    TodaysOllamaServer ollama;
    ollama.models = {{"llama3.2:3b", {"completion"}}};
    LoopbackRig rig(Engine::ollama);
    rig.build(ollama.server.baseUrl(), "");
    // Waiting for message number `ask` before asking again keeps the asks apart, so that each one
    // runs its own search and gives its own reply.
    for (std::size_t ask = 1; ask <= 3; ++ask) {
        rig.ai->askAboutImage(nullptr);
        ASSERT_TRUE(rig.waitForSynthesized(ask));
    }
    EXPECT_EQ(rig.speech.synthesized(),
              Strings(3, "No Ollama model that reads pictures is installed."));
    // Three asks with two requests each: the model list and "/api/show" for the single model. A
    // failed search is not remembered, so a model installed later can be found without a restart.
    EXPECT_EQ(ollama.server.received().size(), 6u);
}

TEST(LocalServersOverLoopback, ExploreWorksAgainstTodaysLlamaCppServer) {
    LoopbackServer server;
    // Only "/props" is offered here, with nothing but the modalities, so Explore must manage
    // without a model list and without the other fields.
    server.server().Get("/props", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"modalities":{"vision":true,"audio":false}})", "application/json");
    });
    server.server().Post(
        "/v1/chat/completions", [](const httplib::Request&, httplib::Response& response) {
            // The JSON is wrapped in a Markdown code fence, which has to be removed before the
            // array inside can be parsed.
            const std::string content =
                "```json\n[{\"label\": \"Toolbar\", \"uid\": 1, \"description\": \"Buttons\", "
                "\"content\": \"Save\", \"boundingBox\": [0.0, 0.9, 1.0, 0.1]}]\n```";
            response.set_content(
                json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}
                    .dump(),
                "application/json");
        });
    server.start();
    LoopbackRig rig(Engine::llamaCpp);
    rig.settings.speakWhileAnswering = true;  // Explore waits for the whole answer regardless
    rig.build("", server.baseUrl());
    rig.ai->explore();
    ASSERT_TRUE(rig.waitForSpoken(1));
    // The name in this sentence does not occur in the server's answer, so it comes from the rig's
    // side and not from the model.
    EXPECT_EQ(rig.speech.spoken(), Strings{"Finished scanning Editor, notes.txt"});
    EXPECT_TRUE(rig.navigation.navigationActive);
    // One element in the answer gives one line to navigate.
    ASSERT_EQ(rig.navigation.lines.size(), 1u);
    // The question is the last request, so back() finds it however many probes were sent before
    // it.
    const json body = json::parse(server.received().back().body);
    EXPECT_EQ(body["stream"], false);
    EXPECT_EQ(body["messages"][0]["content"][0]["text"].get<std::string>().rfind(
                  "Process the provided image", 0),
              0u);
}

}  // namespace
}  // namespace orlo::linux_backend
