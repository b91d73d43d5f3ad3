#pragma once

#include <string_view>

namespace orlo {

// Whether the text is a version as Debian writes them: [epoch:]upstream[-revision], the epoch
// digits, the upstream part starting with a digit and holding letters, digits and . + ~ (and
// - when there is a revision), the revision letters, digits and . + ~.
bool isDebianVersion(std::string_view version);

// Orders two versions as dpkg does: the epoch as a number, then the upstream part, then the
// revision, each compared in runs of non-digits (letters before other signs, ~ before
// everything, even the end) and runs of digits taken as numbers. Negative, zero or positive
// as `a` is older than, equal to or newer than `b`. Both must be Debian versions.
int compareDebianVersions(std::string_view a, std::string_view b);

}  // namespace orlo
