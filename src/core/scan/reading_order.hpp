#pragma once

#include <vector>

#include "core/scan/navigation_state.hpp"

namespace orlo {

// Items whose vertical middles differ by no more than this fraction of the image height
// read as one line.
inline constexpr double kLineTolerance = 0.01;

// True when item a is read before item b: clearly higher, or at about the same height and
// further left. Not transitive across the tolerance, which is why the sort below is fixed.
bool readsBefore(const Observation& a, const Observation& b);

// Sorts a copy of the items into reading order (stable; insertion sort below 64 items, a
// merge sort of insertion-sorted runs from 64 on) and appends its lines to `lines`.
void orderIntoLines(const std::vector<Observation>& observations, std::vector<Line>& lines);

}  // namespace orlo
