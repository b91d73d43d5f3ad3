/*
 * Checks and orders version strings without turning digit runs into integers, so their length
 * cannot overflow anything. Both public functions cut the text with the same helper; the check
 * then tests the characters of each part, while the comparison stops at the first part that
 * differs. Nothing is kept between calls, and the comparison does not repeat the check.
 */
#include "core/updates/debian_version.hpp"

#include <algorithm>

namespace orlo {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct Parts {
    std::string_view epoch;
    std::string_view upstream;
    std::string_view revision;
};

// Cuts at the first colon and the last dash: "1:2.0-rc1-3" gives epoch 1, upstream 2.0-rc1 and
// revision 3. An absent part stays empty, and the parts point into the caller's text.
Parts split(std::string_view version) {
    Parts parts;
    if (const auto colon = version.find(':'); colon != std::string_view::npos) {
        parts.epoch = version.substr(0, colon);
        version.remove_prefix(colon + 1);
    }
    if (const auto dash = version.rfind('-'); dash != std::string_view::npos) {
        parts.revision = version.substr(dash + 1);
        version = version.substr(0, dash);
    }
    parts.upstream = version;
    return parts;
}

// dpkg's weight of a character in a non-digit run: ~ sorts before the end of the run (or a
// digit), the end before letters, letters before every other sign.
int order(char c) {
    if (isDigit(c)) return 0;
    if (isLetter(c)) return c;
    if (c == '~') return -1;
    if (c) return c + 256;
    return 0;
}

int compareParts(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    auto at = [](std::string_view text, std::size_t index) {
        return index < text.size() ? text[index] : '\0';
    };
    while (i < a.size() || j < b.size()) {
        while ((i < a.size() && !isDigit(a[i])) || (j < b.size() && !isDigit(b[j]))) {
            // The end and a digit both weigh 0, so the indexes move on only past equal characters.
            // In "1.0~rc1" against "1.0", ~ meets the end: -1 - 0 makes the first older.
            const int difference = order(at(a, i)) - order(at(b, j));
            if (difference) return difference;
            ++i;
            ++j;
        }
        while (at(a, i) == '0') ++i;
        while (at(b, j) == '0') ++j;
        // Numbers of any length: the longer run of digits is the larger number, else the first
        // differing digit decides.
        int firstDifference = 0;
        while (isDigit(at(a, i)) && isDigit(at(b, j))) {
            // For "1.10" against "1.9" this notes '1' - '9' = -8, but the left number still has a
            // digit afterwards and wins.
            if (!firstDifference) firstDifference = at(a, i) - at(b, j);
            ++i;
            ++j;
        }
        if (isDigit(at(a, i))) return 1;
        if (isDigit(at(b, j))) return -1;
        if (firstDifference) return firstDifference;
    }
    return 0;
}

// A missing epoch and "0" both trim to nothing and are equal. Without leading zeros, more digits
// mean a larger number.
int compareEpochs(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view digits) {
        while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
        return digits;
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

bool isDebianVersion(std::string_view version) {
    if (version.empty() || version.size() > 256) return false;
    const Parts parts = split(version);
    // The epoch is empty both without a colon and with a leading one, so the colon itself is
    // looked for: ":1.0" is refused.
    if (version.find(':') != std::string_view::npos &&
        (parts.epoch.empty() || !std::all_of(parts.epoch.begin(), parts.epoch.end(), isDigit)))
        return false;
    if (parts.upstream.empty() || !isDigit(parts.upstream.front())) return false;
    const bool hasRevision = version.find('-') != std::string_view::npos;
    if (hasRevision && parts.revision.empty()) return false;
    auto allowed = [](char c, bool dash) {
        return isDigit(c) || isLetter(c) || c == '.' || c == '+' || c == '~' || (dash && c == '-');
    };
    for (char c : parts.upstream)
        if (!allowed(c, hasRevision)) return false;
    for (char c : parts.revision)
        if (!allowed(c, false)) return false;
    return true;
}

int compareDebianVersions(std::string_view a, std::string_view b) {
    const Parts left = split(a);
    const Parts right = split(b);
    if (const int epoch = compareEpochs(left.epoch, right.epoch)) return epoch;
    if (const int upstream = compareParts(left.upstream, right.upstream)) return upstream;
    // An absent revision equals zero: "1.0" and "1.0-0" compare equal.
    return compareParts(left.revision, right.revision);
}

}  // namespace orlo
