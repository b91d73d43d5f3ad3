#include "core/scan/reading_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orlo {
namespace {

constexpr std::size_t kInsertionSortLimit = 64;
// Runs sorted by insertion before merging; a run below the limit behaves exactly like the
// small-list sort.
constexpr std::size_t kRunLength = 32;

// What the comparison needs of an item, gathered once so that sorting moves small records
// instead of whole observations.
struct SortKey {
    double midX;
    double midY;
    std::uint32_t index;
};

bool keyReadsBefore(const SortKey& a, const SortKey& b) {
    if (a.midY - b.midY > kLineTolerance) return true;
    if (b.midY - a.midY > kLineTolerance) return false;
    // Within tolerance, or a middle that is not a number: left to right.
    return a.midX < b.midX;
}

using Iterator = std::vector<SortKey>::iterator;

void insertionSort(Iterator first, Iterator last) {
    if (first == last) return;
    for (Iterator current = first + 1; current != last; ++current) {
        const SortKey moving = *current;
        Iterator position = current;
        // Move left while the item comes before its left neighbour; stop at the first one it
        // does not come before.
        while (position != first && keyReadsBefore(moving, *(position - 1))) {
            *position = *(position - 1);
            --position;
        }
        *position = moving;
    }
}

// Stable merge: an item of the right run goes first only when it reads before the left one.
void mergeRuns(Iterator first, Iterator middle, Iterator last, std::vector<SortKey>& buffer) {
    buffer.assign(first, middle);
    auto left = buffer.begin();
    Iterator right = middle;
    Iterator out = first;
    while (left != buffer.end() && right != last) {
        *out++ = keyReadsBefore(*right, *left) ? *right++ : *left++;
    }
    std::copy(left, buffer.end(), out);
}

void mergeSort(std::vector<SortKey>& keys) {
    const std::size_t count = keys.size();
    for (std::size_t start = 0; start < count; start += kRunLength) {
        insertionSort(keys.begin() + start, keys.begin() + std::min(start + kRunLength, count));
    }
    std::vector<SortKey> buffer;
    buffer.reserve(count);
    for (std::size_t width = kRunLength; width < count; width *= 2) {
        for (std::size_t start = 0; start + width < count; start += 2 * width) {
            mergeRuns(keys.begin() + start, keys.begin() + start + width,
                      keys.begin() + std::min(start + 2 * width, count), buffer);
        }
    }
}

}  // namespace

bool readsBefore(const Observation& a, const Observation& b) {
    return keyReadsBefore({a.boundingBox.midX(), a.boundingBox.midY(), 0},
                          {b.boundingBox.midX(), b.boundingBox.midY(), 0});
}

std::vector<std::uint32_t> readingOrder(const std::vector<Observation>& observations) {
    std::vector<SortKey> keys;
    keys.reserve(observations.size());
    for (std::size_t i = 0; i < observations.size(); ++i) {
        const Rect& box = observations[i].boundingBox;
        keys.push_back({box.midX(), box.midY(), static_cast<std::uint32_t>(i)});
    }
    if (keys.size() < kInsertionSortLimit) {
        insertionSort(keys.begin(), keys.end());
    } else {
        mergeSort(keys);
    }
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const SortKey& key : keys) order.push_back(key.index);
    return order;
}

void orderIntoLines(std::vector<Observation> observations, std::vector<Line>& lines) {
    if (observations.empty()) return;
    const auto order = readingOrder(observations);

    // A line's reference is its first item's middle, not a running one, so a slow drift
    // downwards starts a new line once it leaves the tolerance.
    double reference = observations[order.front()].boundingBox.midY();
    Line current;
    for (const std::uint32_t index : order) {
        const double middle = observations[index].boundingBox.midY();
        if (std::abs(middle - reference) > kLineTolerance) {
            lines.push_back(std::move(current));
            current = Line{};
            reference = middle;
        }
        current.push_back(std::move(observations[index]));
    }
    lines.push_back(std::move(current));
}

}  // namespace orlo
