#include "linux/recognition/run_reading_cache.hpp"

#include <cstring>
#include <functional>
#include <string_view>

namespace orlo::linux_backend {
namespace {

std::string keyOf(const ReadableCrop& crop) {
    const cv::Mat& image = crop.image;
    const auto rowBytes = static_cast<std::size_t>(image.cols) * image.elemSize();
    std::string key;
    key.reserve(rowBytes * static_cast<std::size_t>(image.rows) + 3 * sizeof(int));
    for (int y = 0; y < image.rows; ++y) key.append(image.ptr<char>(y), rowBytes);
    for (const int value : {image.cols, image.rows, crop.scale})
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    return key;
}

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

std::optional<std::vector<ReadPhrase>> RunReadingCache::find(const ReadableCrop& crop) {
    const std::string key = keyOf(crop);
    const std::size_t hash = std::hash<std::string_view>{}(key);
    const std::lock_guard lock(mutex_);
    const auto [first, last] = byHash_.equal_range(hash);
    for (auto match = first; match != last; ++match) {
        if (match->second->pixels != key) continue;
        recent_.splice(recent_.begin(), recent_, match->second);
        ++hits_;
        return movedBy(match->second->phrases, crop.origin);
    }
    return std::nullopt;
}

void RunReadingCache::store(const ReadableCrop& crop, const std::vector<ReadPhrase>& phrases) {
    std::string key = keyOf(crop);
    if (key.size() > capacityBytes_) return;
    const std::size_t hash = std::hash<std::string_view>{}(key);
    const std::lock_guard lock(mutex_);
    const auto [first, last] = byHash_.equal_range(hash);
    for (auto match = first; match != last; ++match)
        if (match->second->pixels == key) return;  // another engine read the same run meanwhile
    bytes_ += key.size();
    recent_.push_front({std::move(key), movedBy(phrases, -crop.origin)});
    byHash_.emplace(hash, recent_.begin());
    while (bytes_ > capacityBytes_) {
        const auto oldest = std::prev(recent_.end());
        const auto [from, to] = byHash_.equal_range(std::hash<std::string_view>{}(oldest->pixels));
        for (auto entry = from; entry != to; ++entry) {
            if (entry->second == oldest) {
                byHash_.erase(entry);
                break;
            }
        }
        bytes_ -= oldest->pixels.size();
        recent_.erase(oldest);
    }
}

std::size_t RunReadingCache::hits() const {
    const std::lock_guard lock(mutex_);
    return hits_;
}

}  // namespace orlo::linux_backend
