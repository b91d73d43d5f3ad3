#pragma once

#include <cstdint>
#include <vector>

#include "core/scan/navigation_state.hpp"

namespace orlo {

// Items whose vertical middles differ by no more than this fraction of the image height
// read as one line.
inline constexpr double kLineTolerance = 0.01;

// True when item a is read before item b: clearly higher, or at about the same height and
// further left. Not transitive across the tolerance, which is why the sort below is fixed.
bool readsBefore(const Observation& a, const Observation& b);

// The positions of the items in reading order: a stable sort by readsBefore, an insertion
// sort below 64 items and a merge sort of insertion-sorted runs from 64 on.
std::vector<std::uint32_t> readingOrder(const std::vector<Observation>& observations);

// Puts the items into reading order and appends them to `lines`, cut into lines against each
// line's first item. Pass the items by move where they are not needed afterwards.
void orderIntoLines(std::vector<Observation> observations, std::vector<Line>& lines);

}  // namespace orlo
