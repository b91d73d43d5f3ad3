/*
 * Folds the size and then the visible pixels into one 64-bit number. Equal pictures get equal
 * values even when their strides differ, since row padding is left out.
 */
#include "core/support/image_hash.hpp"

#include <cstring>

namespace orlo {
namespace {

constexpr std::uint64_t kOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

std::uint64_t mixed(std::uint64_t hash, std::uint64_t value) {
    return (hash ^ value) * kPrime;
}

}  // namespace

std::uint64_t imageHash(const Image& image) {
    // FNV-1a over 8-byte words: about a millisecond for a full-screen picture, against the
    // hundreds a recognition takes.
    std::uint64_t hash = mixed(mixed(kOffset, static_cast<std::uint64_t>(image.width)),
                               static_cast<std::uint64_t>(image.height));
    // The size is already mixed in, so empty images of different dimensions still differ.
    if (image.empty()) return hash;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (int row = 0; row < image.height; ++row) {
        const std::size_t start = static_cast<std::size_t>(row) * image.stride;
        // Stops at the first row that the buffer does not fully hold, instead of reading past its
        // end.
        if (start + rowBytes > image.pixels.size()) break;
        const std::uint8_t* bytes = image.pixels.data() + start;
        std::size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            hash = mixed(hash, word);
        }
        // Bytes left over when the width is odd: 3 pixels are 12 bytes, one word and four single
        // bytes.
        for (; i < rowBytes; ++i) hash = mixed(hash, bytes[i]);
    }
    return hash;
}

}  // namespace orlo
