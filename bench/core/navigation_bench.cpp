// A navigation key's own work: the cursor move, the pointer position and the log lines, up
// to the moment the text is handed to speech (tone off, as with speech through the
// synthesizer the hand-over returns at once). Prints ns per key.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/scan/navigation_commands.hpp"
#include "core/support/file_logger.hpp"
#include "platform/preferences.hpp"
#include "support/silent_stores.hpp"

namespace {

using namespace orlo;
using bench::NoPreferences;

// Stand-ins that take what the commands hand over and keep nothing, so that only the
// commands' own work is measured.
struct Sink final : SpeechOutput, TonePlayer, Pointer, ImageDescriber, NavigationKeys {
    std::size_t bytes = 0;
    void speak(std::string_view text, Announcement) override { bytes += text.size(); }
    void speakWithSynthesizer(std::string_view text) override { bytes += text.size(); }
    void playTone(float, float) override {}
    void warp(Point point) override { bytes += point.x > 0; }
    void askAboutImage(std::shared_ptr<const Image>) override {}
    void registerNavigationShortcuts() override {}
    void unregisterNavigationShortcuts() override {}
};

// A 1280x800 window's worth of result: 40 lines of 8 words.
struct World {
    Sink sink;
    // The real log, dated and queued, written to nowhere.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> nowhere{std::fopen("/dev/null", "w"),
                                                            &std::fclose};
    FileLogger logger{std::nullopt, [] { return false; }, nowhere.get()};
    NoPreferences preferences;
    Settings settings{preferences, logger};
    NavigationState navigation;
    NavigationCommands commands{{navigation, settings, logger, sink, sink, sink, sink, sink}};

    World() {
        settings.positionalAudio = false;
        settings.moveMouse = true;
        navigation.windowOrigin = {100, 80};
        navigation.windowSize = {1280, 800};
        navigation.capturedImage = std::make_shared<const Image>(Image::blank(1280, 800));
        for (int line = 0; line < 40; ++line) {
            Line words;
            for (int word = 0; word < 8; ++word) {
                Observation item;
                item.boundingBox = {0.02 + word * 0.12, 0.97 - line * 0.024, 0.1, 0.018};
                item.value = "word" + std::to_string(word);
                words.push_back(std::move(item));
            }
            navigation.lines.push_back(std::move(words));
        }
        navigation.lineIndex = 0;
        navigation.itemIndex = 0;
    }
};

void BM_NextItem(benchmark::State& state) {
    World world;
    for (auto _ : state) {
        world.commands.nextItem();
        if (world.navigation.itemIndex == 7) world.navigation.itemIndex = -1;
    }
    benchmark::DoNotOptimize(world.sink.bytes);
}
BENCHMARK(BM_NextItem);

void BM_NextLine(benchmark::State& state) {
    World world;
    for (auto _ : state) {
        world.commands.nextLine();
        if (world.navigation.lineIndex == 39) world.navigation.lineIndex = -1;
    }
    benchmark::DoNotOptimize(world.sink.bytes);
}
BENCHMARK(BM_NextLine);

}  // namespace
