#include "core/scan/reading_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace orlo {
namespace {

constexpr std::size_t kInsertionSortLimit = 64;
// Runs sorted by insertion before merging; a run below the limit behaves exactly like the
// small-list sort.
constexpr std::size_t kRunLength = 32;

using Iterator = std::vector<Observation>::iterator;

void insertionSort(Iterator first, Iterator last) {
    if (first == last) return;
    for (Iterator current = first + 1; current != last; ++current) {
        Iterator position = current;
        // Move left while the item comes before its left neighbour; stop at the first one it
        // does not come before.
        while (position != first && readsBefore(*current, *(position - 1))) --position;
        if (position != current) std::rotate(position, current, current + 1);
    }
}

// Stable merge: an item of the right run goes first only when it reads before the left one.
void mergeRuns(Iterator first, Iterator middle, Iterator last, std::vector<Observation>& buffer) {
    buffer.clear();
    Iterator left = first;
    Iterator right = middle;
    while (left != middle && right != last) {
        if (readsBefore(*right, *left)) {
            buffer.push_back(std::move(*right++));
        } else {
            buffer.push_back(std::move(*left++));
        }
    }
    std::move(left, middle, std::back_inserter(buffer));
    std::move(right, last, std::back_inserter(buffer));
    std::move(buffer.begin(), buffer.end(), first);
}

void mergeSort(std::vector<Observation>& items) {
    const std::size_t count = items.size();
    for (std::size_t start = 0; start < count; start += kRunLength) {
        insertionSort(items.begin() + start, items.begin() + std::min(start + kRunLength, count));
    }
    std::vector<Observation> buffer;
    buffer.reserve(count);
    for (std::size_t width = kRunLength; width < count; width *= 2) {
        for (std::size_t start = 0; start + width < count; start += 2 * width) {
            mergeRuns(items.begin() + start, items.begin() + start + width,
                      items.begin() + std::min(start + 2 * width, count), buffer);
        }
    }
}

}  // namespace

bool readsBefore(const Observation& a, const Observation& b) {
    const double aMidY = a.boundingBox.midY();
    const double bMidY = b.boundingBox.midY();
    if (aMidY - bMidY > kLineTolerance) return true;
    if (bMidY - aMidY > kLineTolerance) return false;
    // Within tolerance, or a middle that is not a number: left to right.
    return a.boundingBox.midX() < b.boundingBox.midX();
}

void orderIntoLines(const std::vector<Observation>& observations, std::vector<Line>& lines) {
    if (observations.empty()) return;

    std::vector<Observation> sorted = observations;
    if (sorted.size() < kInsertionSortLimit) {
        insertionSort(sorted.begin(), sorted.end());
    } else {
        mergeSort(sorted);
    }

    // A line's reference is its first item's middle, not a running one, so a slow drift
    // downwards starts a new line once it leaves the tolerance.
    double reference = sorted.front().boundingBox.midY();
    Line current;
    for (Observation& item : sorted) {
        const double middle = item.boundingBox.midY();
        if (std::abs(middle - reference) > kLineTolerance) {
            lines.push_back(std::move(current));
            current = Line{};
            reference = middle;
        }
        current.push_back(std::move(item));
    }
    lines.push_back(std::move(current));
}

}  // namespace orlo
