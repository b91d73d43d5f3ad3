/*
 * Remembers what was read from a crop, so that the same pixels at the same scale are not read
 * again, wherever they appear in a picture. A lookup that fails runs the caller's reader and
 * stores its result. A list ordered by last use holds the entries, and a map from hash to list
 * position finds them; both change together under one mutex.
 */
#include "linux/recognition/run_reading_cache.hpp"

#include <cstring>
#include <functional>
#include <string_view>

namespace orlo::linux_backend {
namespace {

std::vector<ReadPhrase> movedBy(std::vector<ReadPhrase> phrases, cv::Point offset) {
    for (ReadPhrase& phrase : phrases) {
        for (TextPiece& piece : phrase.pieces) {
            piece.x += offset.x;
            piece.y += offset.y;
        }
    }
    return phrases;
}

}  // namespace

RunReadingCache::RunReadingCache(std::size_t capacityBytes) : capacityBytes_(capacityBytes) {}

RunReadingCache::Key RunReadingCache::keyOf(const ReadableCrop& crop) {
    const cv::Mat& image = crop.image;
    const auto rowBytes = static_cast<std::size_t>(image.cols) * image.elemSize();
    std::string key;
    key.reserve(rowBytes * static_cast<std::size_t>(image.rows) + 3 * sizeof(int));
    // Row by row, as a matrix may have padding between its rows.
    for (int y = 0; y < image.rows; ++y) key.append(image.ptr<char>(y), rowBytes);
    // Without the sizes, a crop of 2 by 8 and one of 4 by 4 with equal bytes would share a key.
    for (const int value : {image.cols, image.rows, crop.scale})
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    const std::size_t hash = std::hash<std::string_view>{}(key);
    return {std::move(key), hash};
}

std::vector<ReadPhrase> RunReadingCache::read(
    const ReadableCrop& crop, const std::function<std::vector<ReadPhrase>()>& readAnew) {
    Key key = keyOf(crop);
    if (auto known = find(key, crop.origin)) return std::move(*known);
    // Runs without the lock, so a slow reading holds up no other thread.
    auto phrases = readAnew();
    store(std::move(key), crop.origin, phrases);
    return phrases;
}

std::optional<std::vector<ReadPhrase>> RunReadingCache::find(const Key& key, cv::Point origin) {
    const std::lock_guard lock(mutex_);
    const auto [first, last] = byHash_.equal_range(key.hash);
    for (auto match = first; match != last; ++match) {
        // Different pixels can share a hash; only equal bytes count as a match.
        if (match->second->key.pixels != key.pixels) continue;
        // Splicing moves the entry to the front and keeps the map's iterators valid.
        recent_.splice(recent_.begin(), recent_, match->second);
        ++hits_;
        return movedBy(match->second->phrases, origin);
    }
    return std::nullopt;
}

void RunReadingCache::store(Key key, cv::Point origin, const std::vector<ReadPhrase>& phrases) {
    if (key.pixels.size() > capacityBytes_) return;
    const std::lock_guard lock(mutex_);
    const auto [first, last] = byHash_.equal_range(key.hash);
    for (auto match = first; match != last; ++match)
        if (match->second->key.pixels == key.pixels) return;  // another engine read it meanwhile
    bytes_ += key.pixels.size();
    const std::size_t hash = key.hash;
    // Boxes are kept relative to the crop: x 112 in a crop at 100 is stored as 12, and comes back
    // as 312 for one at 300.
    recent_.push_front({std::move(key), movedBy(phrases, -origin)});
    byHash_.emplace(hash, recent_.begin());
    // Ends before the new entry, which fits by itself: with room for 100, 60 held and 50 added,
    // dropping the 60 leaves 50.
    while (bytes_ > capacityBytes_) {
        const auto oldest = std::prev(recent_.end());
        const auto [from, to] = byHash_.equal_range(oldest->key.hash);
        for (auto entry = from; entry != to; ++entry) {
            if (entry->second == oldest) {
                byHash_.erase(entry);
                break;
            }
        }
        bytes_ -= oldest->key.pixels.size();
        recent_.erase(oldest);
    }
}

std::size_t RunReadingCache::hits() const {
    const std::lock_guard lock(mutex_);
    return hits_;
}

}  // namespace orlo::linux_backend
