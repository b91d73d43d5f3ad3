// The AI exchange on the main thread and on the network thread: building and sending a
// request for a full-HD screenshot (JPEG, Base64, JSON), and handling a 10 MB answer and an
// Explore answer of 100,000 areas.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <random>

#include "core/ai/ai_description.hpp"
#include "core/ai/gpt_engine.hpp"
#include "core/support/base64.hpp"
#include "core/support/file_logger.hpp"
#include "fakes/scripted_http_client.hpp"
#include "linux/http/curl_http_client.hpp"
#include "linux/image/qt_jpeg_encoder.hpp"
#include "support/ai_fakes.hpp"

namespace orlo::linux_backend {
namespace {

// A desktop-like 1920 by 1080 picture: flat panels, window borders, lines of dark "glyphs".
Image screenshot() {
    Image image = Image::blank(1920, 1080);
    // The fixed seed makes the same picture in each run, so the JPEG and body sizes stay
    // comparable between runs.
    std::mt19937 random(7);
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            std::uint8_t* pixel = image.pixel(x, y);
            const bool panel = x < 300 || y < 40;
            // Only the first three bytes of a pixel are written here; the fourth keeps what
            // Image::blank gave it.
            pixel[0] = panel ? 40 : 250;
            pixel[1] = panel ? 44 : 250;
            pixel[2] = panel ? 52 : 248;
        }
    }
    // The bound keeps the 12-pixel glyph rows inside the picture: starting at 60 in steps of 22,
    // the last row is 1050 and its pixels end at 1061.
    for (int line = 60; line + 14 < 1080; line += 22) {
        // A glyph is 7 pixels wide in a step of 9, which leaves a 2-pixel gap. The last one starts
        // at 1877 and ends at 1883, short of the 1920 edge, so x + dx needs no check.
        for (int x = 320; x < 1880; x += 9) {
            if (random() % 7 == 0) continue;  // word gaps
            for (int y = line; y < line + 12; ++y) {
                for (int dx = 0; dx < 7; ++dx) {
                    if (random() % 3 == 0) {
                        std::uint8_t* pixel = image.pixel(x + dx, y);
                        pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(random() % 60);
                    }
                }
            }
        }
    }
    return image;
}

const Image& fullHd() {
    // Drawn on the first call and kept until the program ends, so the benchmarks share one picture
    // and must take it by const reference or copy it.
    static const Image image = screenshot();
    return image;
}

void JpegEncodeFullHd(benchmark::State& state) {
    QtJpegEncoder encoder;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto jpeg = encoder.encodeJpeg(fullHd());
        bytes = jpeg->size();
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(JpegEncodeFullHd)->Unit(benchmark::kMillisecond);

void Base64FullHdJpeg(benchmark::State& state) {
    QtJpegEncoder encoder;
    // Encoded before the loop, so that only the Base64 step is timed.
    const auto jpeg = *encoder.encodeJpeg(fullHd());
    for (auto _ : state) benchmark::DoNotOptimize(base64Encode(jpeg));
}
BENCHMARK(Base64FullHdJpeg)->Unit(benchmark::kMillisecond);

void JsonBodyFullHd(benchmark::State& state) {
    QtJpegEncoder encoder;
    const std::string image64 = base64Encode(*encoder.encodeJpeg(fullHd()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(GptEngine::requestBody("Be brief.", "What is this?", image64));
    }
    // The body is built once more after the loop just to read its size, which leaves the timed
    // part untouched.
    state.counters["body_bytes"] =
        static_cast<double>(GptEngine::requestBody("Be brief.", "What is this?", image64).size());
}
BENCHMARK(JsonBodyFullHd)->Unit(benchmark::kMillisecond);

// The real log, dated and queued, written to nowhere.
struct NullFileLog {
    // Declared before the logger, which is given the raw pointer: members are destroyed in reverse
    // order, so the logger is gone before fclose runs.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink{std::fopen("/dev/null", "w"),
                                                         &std::fclose};
    FileLogger logger{std::nullopt, [] { return false; }, sink.get()};
};

// Everything fake but the encoder and the HTTP client.
struct Rig : NullFileLog, testing_support::AiFakes {
    // NullFileLog comes first in the base list because AiFakes is constructed with its logger. The
    // client is held by reference and has to outlive the rig.
    explicit Rig(HttpClient& client, Engine engine = Engine::gpt) : AiFakes(logger), http(client) {
        settings.engine = static_cast<int>(engine);
        settings.apiKey = "sk-bench";
        settings.useLastPrompt = true;
        // Makes the rig's own copy of the shared picture.
        target.image = std::make_shared<const Image>(fullHd());
        settings.ollamaAddress = "http://127.0.0.1:9";
        settings.llamaCppAddress = "http://127.0.0.1:9";
        // Built once the settings are filled in and the encoder exists. As the last member, ai is
        // also destroyed before the encoder it was built with.
        ai = std::make_unique<AiDescription>(services(http, encoder, logger));
    }
    HttpClient& http;
    QtJpegEncoder encoder;
    std::unique_ptr<AiDescription> ai;
};

// The whole main-thread part of "Ask": capture hand-over, JPEG, Base64, JSON, and starting
// the transfer on the real client (to a port where nothing answers).
void AskFullHdOnTheMainThread(benchmark::State& state) {
    CurlHttpClient client;
    Rig rig(client);
    for (auto _ : state) rig.ai->askAboutImage(nullptr);
}
BENCHMARK(AskFullHdOnTheMainThread)->Unit(benchmark::kMillisecond);

std::string tenMegabyteAnswer() {
    std::string content;
    content.reserve(10 * 1024 * 1024);
    while (content.size() < 10 * 1024 * 1024) content += "A long description, line after line.\n";
    // The innermost braces after "choices" form a key and value pair, the next an object and the
    // outermost an array of one. The library turns a braced list into an object only if each
    // element is a pair that starts with a string.
    return nlohmann::json{
        {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}},
        {"usage", {{"prompt_tokens", 1000}, {"completion_tokens", 4096}, {"total_tokens", 5096}}}}
        .dump();
}

// Network thread and main thread together: checks, logging, decoding, clipboard, speech.
void HandleTenMegabyteAnswer(benchmark::State& state) {
    const std::string body = tenMegabyteAnswer();
    fakes::ScriptedHttpClient client;
    Rig rig(client);
    for (auto _ : state) {
        // A picture of 8 by 8 pixels keeps the encoding small, so the figure is nearly all answer
        // handling.
        rig.ai->askAboutImage(std::make_shared<const Image>(Image::blank(8, 8)));
        // Answers the request just made, which is the last in the list. The ask has to come first:
        // with an empty list, size() - 1 would wrap round to a huge index.
        client.respondOk(client.sent.size() - 1, body);
        rig.mainThread.drain();
    }
    state.counters["body_MB"] = static_cast<double>(body.size()) / (1024 * 1024);
    state.counters["spoken"] = static_cast<double>(rig.speech.spoken().size());
}
BENCHMARK(HandleTenMegabyteAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string exploreAnswer(int areas) {
    std::mt19937 random(11);
    // Corners stay below 0.9, so with a width of 0.05 and a height of 0.02 the boxes end below
    // 0.95 and 0.92, inside the unit square.
    std::uniform_real_distribution<float> unit(0.0f, 0.9f);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < areas; ++i) {
        list.push_back({{"label", "Area " + std::to_string(i)},
                        {"uid", i},
                        {"description", "A part of the window"},
                        {"content", "Buttons and text"},
                        {"boundingBox", {unit(random), unit(random), 0.05, 0.02}}});
    }
    // The list is dumped to text, fenced and put inside a string, so it is escaped a second time.
    // The handler has to parse the outer JSON, find the block between the two sentences and parse
    // that again.
    return nlohmann::json{{"content", "Here it is:\n```json\n" + list.dump() + "\n```\nDone."}}
        .dump();
}

// Extraction, strict decoding, 100,000 log lines, items, reading order, navigation on.
void HandleExploreAnswer(benchmark::State& state) {
    const std::string body = exploreAnswer(static_cast<int>(state.range(0)));
    fakes::ScriptedHttpClient client;
    // exploreAnswer puts its text in a top-level "content" and not under "choices", so this rig
    // uses llamaCpp instead of the default engine.
    Rig rig(client, Engine::llamaCpp);
    std::size_t lines = 0;
    for (auto _ : state) {
        rig.ai->explore();
        client.respondOk(client.sent.size() - 1, body);
        rig.mainThread.drain();
        lines = rig.navigation.lines.size();
    }
    state.counters["answer_MB"] = static_cast<double>(body.size()) / (1024 * 1024);
    state.counters["lines"] = static_cast<double>(lines);
    // Shows whether the answers really led to navigation, so that a run which stopped early on an
    // error does not pass for a fast one.
    state.counters["navigating"] = rig.navigation.navigationActive ? 1 : 0;
}
BENCHMARK(HandleExploreAnswer)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orlo::linux_backend
