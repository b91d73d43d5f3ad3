#include "core/camera/word_difference.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace orlo {
namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string lowerCased(std::string_view text) {
    // Recognised text is not only ASCII: "Ä" and "ä" are the same word to a listener.
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    return lower;
}

}  // namespace

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words(1);
    for (const char c : text) {
        if (isSeparator(c))
            words.emplace_back();
        else
            words.back().push_back(c);
    }
    return words;
}

std::vector<std::size_t> insertedWords(const std::vector<std::string>& before,
                                       const std::vector<std::string>& after) {
    // The common start and end are never part of a shortest script; cutting them keeps the
    // search small for a screen where only a few words change.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const long n = static_cast<long>(before.size() - head - tail);
    const long m = static_cast<long>(after.size() - head - tail);
    const auto a = [&](long i) -> const std::string& {
        return before[head + static_cast<std::size_t>(i)];
    };
    const auto b = [&](long j) -> const std::string& {
        return after[head + static_cast<std::size_t>(j)];
    };

    // Myers's greedy search: v[k] is the furthest x reached on diagonal k = x - y. Each round
    // keeps its diagonals -d..d, from which the script is walked back.
    const long most = n + m;
    std::vector<long> v(static_cast<std::size_t>(2 * most + 3), 0);
    const auto at = [&](long k) -> long& { return v[static_cast<std::size_t>(k + most + 1)]; };
    std::vector<std::vector<long>> rounds;
    long found = -1;
    for (long d = 0; d <= most && found < 0; ++d) {
        rounds.emplace_back(v.begin() + (most + 1 - d), v.begin() + (most + 1 + d + 1));
        for (long k = -d; k <= d; k += 2) {
            long x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            long y = x - k;
            while (x < n && y < m && a(x) == b(y)) ++x, ++y;
            at(k) = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }

    std::vector<std::size_t> inserted;
    long x = n, y = m;
    for (long d = found; d > 0; --d) {
        const std::vector<long>& start = rounds[static_cast<std::size_t>(d)];
        const auto was = [&](long k) { return start[static_cast<std::size_t>(k + d)]; };
        const long k = x - y;
        const bool down = k == -d || (k != d && was(k - 1) < was(k + 1));
        const long fromK = down ? k + 1 : k - 1;
        const long fromX = was(fromK);
        const long fromY = fromX - fromK;
        if (down) inserted.push_back(head + static_cast<std::size_t>(fromY));
        x = fromX;
        y = fromY;
    }
    std::reverse(inserted.begin(), inserted.end());
    return inserted;
}

std::optional<std::string> newWords(std::string_view previous, std::string_view current) {
    const std::vector<std::string> before = splitWords(lowerCased(previous));
    const std::vector<std::string> after = splitWords(lowerCased(current));
    const std::vector<std::size_t> inserted = insertedWords(before, after);
    if (inserted.empty()) return std::nullopt;
    std::string words;
    for (const std::size_t index : inserted) {
        if (index != inserted.front()) words += ' ';
        words += after[index];
    }
    return words;
}

}  // namespace orlo
