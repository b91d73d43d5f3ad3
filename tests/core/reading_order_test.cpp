/*
 * Checks how scanned items become lines of text in reading order. Items whose middles are close in
 * height share a line and run left to right, and lines run from the highest middle to the lowest,
 * with y growing upwards. The helpers build items from a middle point, pass them to orderIntoLines
 * and reduce the result to its strings, so an expectation reads like the page. The last test
 * compares the order with the standard library's stable sort on generated input.
 */
#include "core/scan/reading_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace orlo {
namespace {

// An item whose box has the given middle; the value names it.
Observation item(std::string value, double midX, double midY) {
    // The box is 0.04 wide and 0.01 high, so half of each is taken off to place its middle:
    // item("right", 0.6, 0.50) gets the origin 0.58, 0.495.
    Observation observation;
    observation.boundingBox = Rect{midX - 0.02, midY - 0.005, 0.04, 0.01};
    observation.value = std::move(value);
    return observation;
}

std::vector<std::vector<std::string>> valuesOf(const std::vector<Line>& lines) {
    std::vector<std::vector<std::string>> values;
    for (const Line& line : lines) {
        values.emplace_back();
        for (const Observation& observation : line) values.back().push_back(observation.value);
    }
    return values;
}

// Starts from an empty list because orderIntoLines appends to the one it is given; what comes back
// is the result of this one call.
std::vector<std::vector<std::string>> order(const std::vector<Observation>& items) {
    std::vector<Line> lines;
    orderIntoLines(items, lines);
    return valuesOf(lines);
}

using Lines = std::vector<std::vector<std::string>>;

struct ToleranceCase {
    const char* name;
    std::vector<Observation> input;
    Lines expected;
};

// The heights put the tolerance between 0.008, which still shares a line, and 0.011, which does
// not. In the first chain a and b are 0.008 apart and b and c 0.007, but c is 0.015 below a, the
// line's first item, so it is cut off. In the second chain b is furthest left and so comes first;
// a and c are 0.008 and 0.007 from it, and all three stay together.
TEST(ReadingOrder, ToleranceCases) {
    // Ordered comparisons with NaN are false, so a height test can't place such an item; its x of
    // 0.4 puts it between 0.2 and 0.6.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ToleranceCase> cases = {
        {"within tolerance, left first",
         {item("right", 0.6, 0.50), item("left", 0.2, 0.495)},
         {{"left", "right"}}},
        {"0.011 apart: two lines, higher first",
         {item("low", 0.1, 0.489), item("high", 0.9, 0.50)},
         {{"high"}, {"low"}}},
        {"chain left to right: cut against the line's first item",
         {item("a", 0.1, 0.500), item("b", 0.2, 0.492), item("c", 0.3, 0.485)},
         {{"a", "b"}, {"c"}}},
        {"chain with the middle item furthest left: one line",
         {item("a", 0.2, 0.500), item("b", 0.1, 0.492), item("c", 0.3, 0.485)},
         {{"b", "a", "c"}}},
        {"single item", {item("only", 0.5, 0.5)}, {{"only"}}},
        {"heading and a word 0.005 lower far right",
         {item("word", 0.9, 0.895), item("Heading", 0.1, 0.900)},
         {{"Heading", "word"}}},
        {"identical boxes keep input order",
         {item("text", 0.5, 0.5), item("OBJECT", 0.5, 0.5), item("OBJECT2", 0.5, 0.5)},
         {{"text", "OBJECT", "OBJECT2"}}},
        {"a NaN middle compares by x only and joins the current line",
         {item("b", 0.6, 0.5), item("nan", 0.4, nan), item("a", 0.2, 0.5)},
         {{"a", "nan", "b"}}},
        {"lines come top to bottom",
         {item("3", 0.1, 0.1), item("1", 0.1, 0.9), item("2", 0.1, 0.5)},
         {{"1"}, {"2"}, {"3"}}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(order(testCase.input), testCase.expected) << testCase.name;
    }
}

TEST(ReadingOrder, AppendsToExistingLinesAndIgnoresEmptyInput) {
    std::vector<Line> lines;
    // Both items have the same middle, yet they end up on separate lines: the tolerance is not
    // applied across calls. The empty call between them must not leave an empty line behind.
    orderIntoLines({item("first", 0.1, 0.5)}, lines);
    orderIntoLines({}, lines);
    orderIntoLines({item("second", 0.1, 0.5)}, lines);
    EXPECT_EQ(valuesOf(lines), (Lines{{"first"}, {"second"}}));
}

TEST(ReadingOrder, DriftingItemsLeaveTheLineOnceOutsideTheFirstItemsTolerance) {
    // Each step is 0.004 lower: within tolerance of its neighbour, but the fourth item is 0.012
    // below the first.
    std::vector<Observation> items;
    // Item 2 is at 0.492, 0.008 below item 0, and stays. Item 3 at 0.488 opens a new line and
    // becomes its reference, so item 4 at 0.484 is measured from there and joins it.
    for (int i = 0; i < 5; ++i) items.push_back(item(std::to_string(i), 0.1 * i, 0.5 - 0.004 * i));
    EXPECT_EQ(order(items), (Lines{{"0", "1", "2"}, {"3", "4"}}));
}

// Without chains across the tolerance the comparison is a strict weak order, so both the
// insertion sort and the merge sort must agree with std::stable_sort.
TEST(ReadingOrder, MatchesStableSortWithoutToleranceChains) {
    // A fixed seed gives the same engine sequence on each run, so a failure can be repeated.
    std::mt19937 random(20261216);
    // The sizes include one item either side of 64 and 128 and go up to 1000, so short and long
    // inputs are both compared.
    for (int size : {1, 2, 5, 63, 64, 65, 100, 127, 128, 129, 300, 1000}) {
        for (int round = 0; round < 5; ++round) {
            // Bands 0.03 apart, middles within 0.004 inside a band: no chain spans the tolerance.
            std::uniform_int_distribution<int> band(0, 30);
            // With an offset below 0.004, items of neighbouring bands are still at least 0.026
            // apart, while items of one band count as level and are ordered by x.
            std::uniform_real_distribution<double> offset(0.0, 0.004);
            std::uniform_int_distribution<int> column(0, 9);  // repeated columns test stability
            std::vector<Observation> items;
            for (int i = 0; i < size; ++i) {
                items.push_back(item(std::to_string(i), 0.05 + 0.09 * column(random),
                                     0.02 + 0.03 * band(random) + offset(random)));
            }
            auto expected = items;
            // stable_sort requires a strict weak order, which is why the input avoids chains.
            // There are 31 bands and 10 columns, so 1000 items must share some of the 310 places,
            // and those ties have to keep their input order.
            std::stable_sort(expected.begin(), expected.end(), readsBefore);

            std::vector<Line> lines;
            orderIntoLines(items, lines);
            // Line breaks are dropped here, as the reference sort knows nothing of lines; just the
            // sequence is compared.
            std::vector<std::string> flattened;
            for (const Line& line : lines) {
                for (const Observation& observation : line) flattened.push_back(observation.value);
            }
            std::vector<std::string> expectedValues;
            for (const auto& observation : expected) expectedValues.push_back(observation.value);
            // Values are the input positions, so two items that tie on position can still be told
            // apart. ASSERT ends the test at the first mismatch instead of printing up to 1000
            // values again for later rounds.
            ASSERT_EQ(flattened, expectedValues) << "size " << size;
        }
    }
}

}  // namespace
}  // namespace orlo
