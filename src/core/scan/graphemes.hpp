#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace orlo {

// One user-perceived character: the bytes [begin, end) of a UTF-8 text.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The extended grapheme clusters of a UTF-8 text, in order, as byte ranges; a text that is
// not valid UTF-8 is cut at every byte rather than not at all.
std::vector<ByteRange> graphemeClusters(std::string_view text);

}  // namespace orlo
