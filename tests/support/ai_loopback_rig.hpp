#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/ai/ai_description.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/http/curl_http_client.hpp"
#include "linux/image/qt_jpeg_encoder.hpp"
#include "support/ai_fakes.hpp"

namespace orlo::testing_support {

// A whole AI description on the real HTTP client and JPEG encoder; speech, clipboard,
// dialogs and the main thread are fakes the test reads.
struct LoopbackRig : OwnLog<fakes::RecordingLogger>, AiFakes {
    explicit LoopbackRig(Engine engine, Logger* logTo = nullptr)
        : AiFakes(logTo ? *logTo : logger), log(logTo ? *logTo : logger) {
        settings.engine = static_cast<int>(engine);
        settings.apiKey = "sk-loopback";
        settings.useLastPrompt = true;
        settings.prompt = "What is this?";
        settings.systemPrompt = "Be brief.";
        Image picture = Image::blank(32, 24);
        for (int x = 0; x < 16; ++x) picture.pixel(x, 5)[1] = 0;
        target.image = std::make_shared<const Image>(std::move(picture));
    }
    void build(const std::string& ollama, const std::string& llamaCpp) {
        settings.ollamaAddress = ollama;
        settings.llamaCppAddress = llamaCpp;
        ai = std::make_unique<AiDescription>(services(http, encoder, log));
    }
    // Runs main-thread work until the condition holds or 30 s pass (a 16 MiB answer under the
    // sanitizers on a busy machine takes a while).
    bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            mainThread.drain();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Waits until the synthesizer has said `count` texts.
    bool waitForSynthesized(std::size_t count) {
        return waitFor([&] { return speech.synthesized().size() >= count; });
    }
    bool waitForSpoken(std::size_t count) {
        return waitFor([&] { return speech.spoken().size() >= count; });
    }

    Logger& log;
    linux_backend::QtJpegEncoder encoder;
    linux_backend::CurlHttpClient http;
    std::unique_ptr<AiDescription> ai;  // last: destroyed first, cancelling its request
};

}  // namespace orlo::testing_support
