/*
 * Turns the phrases of one run into a flat string of bytes and back. Writing and reading walk the
 * same order: run index, phrase count, then for each phrase its text length, text, piece count and
 * pieces. There are no separators or field marks, so a change to the order or width of a field on
 * one side has to be made on the other too. Reading stops at the first field that does not fit.
 */
#include "linux/recognition/phrase_records.hpp"

#include <cstdint>
#include <cstring>

namespace orlo::linux_backend {
namespace {

// Both ends are the same program on the same machine: numbers go in its own byte order.
template <typename Number>
void put(std::string& out, Number value) {
    char bytes[sizeof(Number)];
    std::memcpy(bytes, &value, sizeof(Number));
    out.append(bytes, sizeof(Number));
}

class RecordReader {
  public:
    explicit RecordReader(std::string_view bytes) : rest_(bytes) {}

    bool atEnd() const { return rest_.empty(); }

    template <typename Number>
    bool take(Number& value) {
        // A failed take consumes nothing and leaves the value as it was.
        if (rest_.size() < sizeof(Number)) return false;
        // Copied rather than cast, as a text of odd length leaves the numbers after it unaligned.
        std::memcpy(&value, rest_.data(), sizeof(Number));
        rest_.remove_prefix(sizeof(Number));
        return true;
    }

    bool take(std::string& text, std::uint64_t length) {
        if (rest_.size() < length) return false;
        text.assign(rest_.substr(0, length));
        rest_.remove_prefix(length);
        return true;
    }

  private:
    std::string_view rest_;
};

std::optional<ReadPhrase> takePhrase(RecordReader& reader) {
    ReadPhrase phrase;
    std::uint64_t length = 0;
    std::uint64_t pieces = 0;
    if (!reader.take(length) || !reader.take(phrase.text, length) || !reader.take(pieces))
        return std::nullopt;
    for (std::uint64_t i = 0; i < pieces; ++i) {
        std::uint64_t begin = 0;
        std::int32_t box[4];
        // A piece may begin at the very end of its text, but not beyond it.
        if (!reader.take(begin) || begin > length) return std::nullopt;
        for (auto& value : box)
            if (!reader.take(value)) return std::nullopt;
        phrase.pieces.push_back({static_cast<std::size_t>(begin), box[0], box[1], box[2], box[3]});
    }
    return phrase;
}

}  // namespace

// One phrase "OK" with two pieces takes 16 bytes of header, 8 + 2 for the text, 8 for the piece
// count and 2 * 24 for the pieces: 82 in all.
std::string phraseRecord(std::size_t run, const std::vector<ReadPhrase>& phrases) {
    std::string out;
    put<std::uint64_t>(out, run);
    put<std::uint64_t>(out, phrases.size());
    for (const ReadPhrase& phrase : phrases) {
        put<std::uint64_t>(out, phrase.text.size());
        out += phrase.text;
        put<std::uint64_t>(out, phrase.pieces.size());
        for (const TextPiece& piece : phrase.pieces) {
            put<std::uint64_t>(out, piece.begin);
            put<std::int32_t>(out, piece.x);
            put<std::int32_t>(out, piece.y);
            put<std::int32_t>(out, piece.width);
            put<std::int32_t>(out, piece.height);
        }
    }
    return out;
}

bool takePhraseRecords(std::string_view bytes,
                       std::vector<std::optional<std::vector<ReadPhrase>>>& read) {
    RecordReader reader(bytes);
    while (!reader.atEnd()) {
        std::uint64_t run = 0;
        std::uint64_t count = 0;
        if (!reader.take(run) || run >= read.size() || !reader.take(count)) return false;
        std::vector<ReadPhrase> phrases;
        for (std::uint64_t i = 0; i < count; ++i) {
            auto phrase = takePhrase(reader);
            if (!phrase) return false;
            phrases.push_back(std::move(*phrase));
        }
        // Set only once the whole record has parsed, so a broken one leaves its run untouched. A
        // run without phrases becomes an empty list, distinct from one with no record.
        read[run] = std::move(phrases);
    }
    return true;
}

}  // namespace orlo::linux_backend
