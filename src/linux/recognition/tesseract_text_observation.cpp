/*
 * Gives a phrase read from a picture one box as a whole and one for each user-visible character,
 * in fractions of the image with the origin at the bottom left. The constructor does all the work:
 * it splits the text into grapheme clusters with ICU, matches them by byte range with the pieces
 * and stores the united boxes. Range queries then only walk the stored clusters, which lie in text
 * order.
 */
#include "linux/recognition/tesseract_text_observation.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace orlo::linux_backend {
namespace {

struct BreakIteratorDeleter {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct UTextDeleter {
    void operator()(UText* text) const { utext_close(text); }
};

struct PixelBox {
    int left, top, right, bottom;
    PixelBox united(const PixelBox& other) const {
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
};

// Boxes of glyphs cut off at the picture's edge may reach past it; the picture bounds them.
Rect normalised(PixelBox box, int width, int height) {
    // Left is clamped before right because it is right's lower bound, and likewise top before
    // bottom. A box wholly outside shrinks to no width instead of a negative one: in a picture 100
    // wide, 120 to 130 becomes 100 to 100.
    box.left = std::clamp(box.left, 0, width);
    box.right = std::clamp(box.right, box.left, width);
    box.top = std::clamp(box.top, 0, height);
    box.bottom = std::clamp(box.bottom, box.top, height);
    // The vertical axis is flipped here: in a picture 100 high, a box from 10 to 30 gets y = 0.7
    // and height 0.2.
    return {static_cast<double>(box.left) / width,
            static_cast<double>(height - box.bottom) / height,
            static_cast<double>(box.right - box.left) / width,
            static_cast<double>(box.bottom - box.top) / height};
}

Rect unite(const Rect& a, const Rect& b) {
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

// Byte offsets of the extended grapheme cluster boundaries, 0 and the size included.
std::vector<std::size_t> clusterBoundaries(const std::string& text) {
    std::vector<std::size_t> boundaries{0};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextDeleter> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorDeleter> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    // ICU calls do nothing once status holds a failure, so a single check below covers all of
    // them.
    if (U_SUCCESS(status)) ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) {
        boundaries.push_back(text.size());  // one cluster rather than none
        return boundaries;
    }
    // Over a UTF-8 UText the iterator counts in bytes: "e" followed by a combining acute accent is
    // three bytes but gives only the boundaries 0 and 3.
    for (int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.get()))
        boundaries.push_back(static_cast<std::size_t>(end));
    return boundaries;
}

}  // namespace

TesseractTextObservation::TesseractTextObservation(std::string text,
                                                   const std::vector<TextPiece>& pieces,
                                                   int imageWidth, int imageHeight)
    : text_(std::move(text)) {
    std::optional<PixelBox> whole;
    for (const auto& piece : pieces) {
        const PixelBox box{piece.x, piece.y, piece.x + piece.width, piece.y + piece.height};
        whole = whole ? whole->united(box) : box;
    }
    if (whole) box_ = normalised(*whole, imageWidth, imageHeight);

    const auto boundaries = clusterBoundaries(text_);
    for (std::size_t c = 0; c + 1 < boundaries.size(); ++c) {
        const std::size_t begin = boundaries[c];
        const std::size_t end = boundaries[c + 1];
        // The cluster's box unites the boxes of every piece that shares a byte with it.
        std::optional<PixelBox> box;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            // The last piece runs to the end of the text. A single piece for "fi" overlaps two
            // clusters and gives both its box; two pieces inside one cluster are united.
            const std::size_t pieceEnd = p + 1 < pieces.size() ? pieces[p + 1].begin : text_.size();
            if (pieces[p].begin < end && begin < pieceEnd) {
                const PixelBox piece{pieces[p].x, pieces[p].y, pieces[p].x + pieces[p].width,
                                     pieces[p].y + pieces[p].height};
                box = box ? box->united(piece) : piece;
            }
        }
        // A cluster that no piece touches is left out, so a range that begins or ends with it has
        // no box.
        if (box) clusters_.push_back({begin, end, normalised(*box, imageWidth, imageHeight)});
    }
}

std::optional<Rect> TesseractTextObservation::boundingBoxOfRange(std::size_t begin,
                                                                 std::size_t end) const {
    if (begin >= end || end > text_.size()) return std::nullopt;
    auto cluster = std::find_if(clusters_.begin(), clusters_.end(),
                                [&](const Cluster& c) { return c.begin == begin; });
    if (cluster == clusters_.end()) return std::nullopt;
    Rect box = cluster->box;
    // With clusters 0-1, 1-4 and 4-5, the range 0-4 unites the first two, while 0-2 stops at the
    // second, whose end lies past 2, and yields nothing.
    for (; cluster != clusters_.end() && cluster->end <= end; ++cluster) {
        box = unite(box, cluster->box);
        if (cluster->end == end) return box;
    }
    return std::nullopt;
}

}  // namespace orlo::linux_backend
