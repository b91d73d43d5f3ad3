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
        orlo::orderIntoLines(items, lines);  // copies the input, as a caller keeping it would
        benchmark::DoNotOptimize(lines.data());
    }
    // A rate counter, inverted: seconds per item; scaled so that it reads in nanoseconds.
    state.counters["ns_per_item"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations() / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// The sort alone, without moving the items into their lines.
template <std::vector<Observation> (*make)(int)>
void readingOrder(benchmark::State& state) {
    const auto items = make(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(orlo::readingOrder(items).data());
    state.counters["ns_per_item"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations() / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(readingOrder<randomBoxes>)
    ->Name("readingOrder/random")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(readingOrder<textPage>)
    ->Name("readingOrder/textPage")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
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
