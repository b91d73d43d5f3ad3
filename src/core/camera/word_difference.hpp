#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo {

// The text's words: split at every whitespace character, so that consecutive separators give
// empty words and an empty text gives one empty word.
std::vector<std::string> splitWords(std::string_view text);

// The positions in `after` of the words a shortest edit script (Myers) inserts to turn
// `before` into `after`, ascending.
std::vector<std::size_t> insertedWords(const std::vector<std::string>& before,
                                       const std::vector<std::string>& after);

// The words of `current` that are new against `previous`, compared without case: the
// inserted words, lower-cased and joined by single blanks; nothing when none was inserted.
std::optional<std::string> newWords(std::string_view previous, std::string_view current);

}  // namespace orlo
