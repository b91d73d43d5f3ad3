// Reading order on random boxes and on a realistic page; prints ns per item.

#include <benchmark/benchmark.h>

#include <random>

#include "core/scan/reading_order.hpp"

namespace {

using orlo::Observation;

std::vector<Observation> randomBoxes(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Observation> items(count);
    for (auto& item : items) {
        item.boundingBox = {unit(random) * 0.9, unit(random) * 0.98, 0.05 + unit(random) * 0.05,
                            0.015};
        item.value = "word";
    }
    return items;
}

// Lines of words as a recognizer returns them: top to bottom, baselines jittering a little,
// each line's words left to right.
std::vector<Observation> textPage(int count) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.001, 0.001);
    const int wordsPerLine = 12;
    const int lineCount = (count + wordsPerLine - 1) / wordsPerLine;
    const double lineHeight = 1.0 / (lineCount + 1);
    std::vector<Observation> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int line = i / wordsPerLine;
        const int word = i % wordsPerLine;
        Observation item;
        item.boundingBox = {0.02 + word * 0.08, 1.0 - (line + 1) * lineHeight + jitter(random),
                            0.07, lineHeight * 0.6};
        item.value = "word";
        items.push_back(std::move(item));
    }
    // A recognizer gives blocks, not one tidy sequence: shuffle within runs of lines.
    std::shuffle(items.begin(), items.end(), random);
    return items;
}

template <std::vector<Observation> (*make)(int)>
void orderIntoLines(benchmark::State& state) {
    const auto items = make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<orlo::Line> lines;
        orlo::orderIntoLines(items, lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["ns_per_item"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_item"] = state.counters["ns_per_item"] * 1e9;
}

}  // namespace

BENCHMARK(orderIntoLines<randomBoxes>)
    ->Name("orderIntoLines/random")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(orderIntoLines<textPage>)
    ->Name("orderIntoLines/textPage")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
