/*
 * Cuts a UTF-8 text into user-perceived characters by walking ICU's character break iterator over
 * the bytes in place. The ranges come out in order and without gaps, since each begins where the
 * previous one ended. An ICU failure falls back to one range per byte, so a non-empty text still
 * gives ranges.
 */
#include "core/scan/graphemes.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace orlo {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

std::vector<ByteRange> everyByte(std::string_view text) {
    std::vector<ByteRange> ranges;
    for (std::size_t i = 0; i < text.size(); ++i) ranges.push_back({i, i + 1});
    return ranges;
}

}  // namespace

std::vector<ByteRange> graphemeClusters(std::string_view text) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    // A UTF-8 UText keeps byte offsets as its native indexes, so the boundaries come back
    // as byte positions without any conversion; ill-formed bytes read as U+FFFD.
    std::unique_ptr<UText, TextCloser> utf8(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    // Declared after the text it reads, so it is closed first.
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_FAILURE(status) || !utf8 || !iterator) return everyByte(text);
    ubrk_setUText(iterator.get(), utf8.get(), &status);
    if (U_FAILURE(status)) return everyByte(text);

    // "éa" with é as two bytes has boundaries 0, 2 and 3, giving {0, 2} and {2, 3}.
    std::vector<ByteRange> ranges;
    std::int32_t begin = ubrk_first(iterator.get());
    for (std::int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE;
         begin = end, end = ubrk_next(iterator.get()))
        ranges.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
    return ranges;
}

}  // namespace orlo
