/*
 * Writes readings as byte records and takes them back, checking that whole records survive
 * unchanged while cut or impossible ones leave their run unset. Each record names its run, so
 * records may come in any order and some runs may have none.
 */
#include "linux/recognition/phrase_records.hpp"

#include <gtest/gtest.h>

namespace orlo::linux_backend {
namespace {

using Read = std::vector<std::optional<std::vector<ReadPhrase>>>;

// Covers the awkward values: text with multi-byte characters, a negative coordinate, and a phrase
// with neither text nor pieces.
std::vector<ReadPhrase> sample() {
    return {{"Save as", {{0, 10, 20, 7, 11}, {1, 17, 20, 6, 11}, {4, 30, 20, 5, 11}}},
            {"Größe: 12 kB", {{0, -3, 4, 8, 12}, {7, 40, 4, 9, 12}}},
            {"", {}}};
}

TEST(PhraseRecords, EveryRunComesBackAsWritten) {
    const std::string bytes =
        phraseRecord(2, sample()) + phraseRecord(0, {}) + phraseRecord(4, {sample()[1]});
    Read read(5);
    ASSERT_TRUE(takePhraseRecords(bytes, read));
    EXPECT_EQ(read[2], sample());
    // A run read as holding no phrases differs from a run never reported: the first has an empty
    // list, the second no value.
    EXPECT_EQ(read[0], std::vector<ReadPhrase>{});
    EXPECT_EQ(read[4], std::vector<ReadPhrase>{sample()[1]});
    EXPECT_FALSE(read[1].has_value());
    EXPECT_FALSE(read[3].has_value());
}

// A reader that ends part way leaves its last record cut off: the whole records before it
// still count, the cut one does not.
TEST(PhraseRecords, RecordsCutOffAnywhereKeepOnlyTheWholeOnesBefore) {
    const std::string first = phraseRecord(1, sample());
    const std::string bytes = first + phraseRecord(3, sample());
    // Starts one byte past the first record, because a cut exactly at its end would leave a
    // complete stream.
    for (std::size_t length = first.size() + 1; length < bytes.size(); ++length) {
        Read read(4);
        EXPECT_FALSE(takePhraseRecords(std::string_view(bytes).substr(0, length), read)) << length;
        EXPECT_EQ(read[1], sample()) << length;
        EXPECT_FALSE(read[3].has_value()) << length;
    }
}

TEST(PhraseRecords, RecordsThatCannotBeAreRefused) {
    Read read(2);
    EXPECT_FALSE(takePhraseRecords(phraseRecord(2, sample()), read));  // no such run
    EXPECT_FALSE(read[0] || read[1]);

    std::string beyondItsText = phraseRecord(0, {{"ab", {{0, 1, 1, 1, 1}}}});
    const std::size_t beginAt = 8 + 8 + 8 + 2 + 8;  // run, count, length, text, pieces
    // Byte 34 belongs to where the piece begins in the text; 3 lies beyond the two bytes of "ab".
    beyondItsText[beginAt] = 3;
    EXPECT_FALSE(takePhraseRecords(beyondItsText, read));
    EXPECT_FALSE(read[0].has_value());
}

}  // namespace
}  // namespace orlo::linux_backend
