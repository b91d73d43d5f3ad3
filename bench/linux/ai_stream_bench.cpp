// "Speak While Answering" against a loopback llama.cpp server: how soon the first sentence is
// spoken when a model produces 20 words a second, and what a 10 MB streamed answer costs in
// memory. Prints figures; runs each case once.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>

#include "support/ai_loopback_rig.hpp"
#include "support/loopback_server.hpp"

namespace orlo::linux_backend {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string chunk(const std::string& text) {
    return "data: " +
           json{{"choices",
                 {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}}
               .dump() +
           "\n\n";
}

// A llama.cpp server with vision whose chat answer streams `words` words, one every `pause`,
// a full stop after every tenth; or, with `bulk`, `bulk` bytes of text as fast as it can.
struct StreamingServer {
    testing_support::LoopbackServer server;
    int words = 400;
    std::chrono::milliseconds pause{50};
    std::size_t bulk = 0;
    std::atomic<Clock::rep> firstToken{0};

    StreamingServer() {
        server.server().Get("/props", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"modalities":{"vision":true}})", "application/json");
        });
        server.server().Post(
            "/v1/chat/completions", [this](const httplib::Request&, httplib::Response& response) {
                response.set_chunked_content_provider(
                    "text/event-stream",
                    [this, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                        std::string piece;
                        if (bulk > 0 ? sent >= bulk : sent >= static_cast<std::size_t>(words)) {
                            piece = "data: [DONE]\n\n";
                            sink.write(piece.data(), piece.size());
                            sink.done();
                            return true;
                        }
                        if (bulk > 0) {
                            std::string text;
                            while (text.size() < 64 * 1024) text += "A word that fills a line. ";
                            sent += text.size();
                            piece = chunk(text);
                        } else {
                            std::this_thread::sleep_for(pause);
                            ++sent;
                            piece = chunk(sent % 10 == 0 ? " word." : " word");
                            if (sent == 1) firstToken = Clock::now().time_since_epoch().count();
                        }
                        return sink.write(piece.data(), piece.size());
                    });
            });
        server.start();
    }
};

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void SpeakWhileAnswering400WordsAt20PerSecond(benchmark::State& state) {
    for (auto _ : state) {
        StreamingServer llama;
        testing_support::LoopbackRig rig(Engine::llamaCpp);
        rig.settings.speakWhileAnswering = true;
        rig.build("", llama.server.baseUrl());
        const Clock::time_point asked = Clock::now();
        rig.ai->askAboutImage(nullptr);
        Clock::time_point firstSentence{};
        const auto deadline = asked + std::chrono::seconds(60);
        while (rig.clipboard.texts.empty() && Clock::now() < deadline) {
            rig.mainThread.drain();
            if (firstSentence == Clock::time_point{} && !rig.speech.spoken().empty()) {
                firstSentence = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const Clock::time_point end = Clock::now();
        const Clock::time_point firstToken{Clock::duration(llama.firstToken.load())};
        state.counters["first_token_ms"] = millisecondsBetween(asked, firstToken);
        state.counters["first_sentence_ms"] = millisecondsBetween(asked, firstSentence);
        state.counters["sentence_after_token_ms"] = millisecondsBetween(firstToken, firstSentence);
        state.counters["end_ms"] = millisecondsBetween(asked, end);
        state.counters["sentences"] = static_cast<double>(rig.speech.spoken().size());
    }
}
BENCHMARK(SpeakWhileAnswering400WordsAt20PerSecond)->Iterations(1)->Unit(benchmark::kSecond);

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak resident size grows by what the answer costs: the text kept for the clipboard, the
// sentences handed to speech (kept by the recording fake as well), the clipboard's copy.
void TenMegabyteStreamedAnswer(benchmark::State& state) {
    for (auto _ : state) {
        StreamingServer llama;
        llama.bulk = 10 * 1024 * 1024;
        testing_support::LoopbackRig rig(Engine::llamaCpp);
        rig.settings.speakWhileAnswering = true;
        rig.build("", llama.server.baseUrl());
        const long before = peakKilobytes();
        const Clock::time_point asked = Clock::now();
        rig.ai->askAboutImage(nullptr);
        rig.waitFor([&] { return !rig.clipboard.texts.empty(); });
        state.counters["end_ms"] = millisecondsBetween(asked, Clock::now());
        state.counters["answer_MB"] =
            rig.clipboard.texts.empty() ? 0.0 : rig.clipboard.texts[0].size() / 1048576.0;
        state.counters["peak_rss_growth_MB"] = (peakKilobytes() - before) / 1024.0;
    }
}
BENCHMARK(TenMegabyteStreamedAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orlo::linux_backend
