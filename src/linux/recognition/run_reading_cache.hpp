#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "linux/recognition/read_words.hpp"
#include "linux/recognition/screen_text_layout.hpp"

namespace orlo::linux_backend {

// What the engines read of recently seen runs, by their prepared pixels: a window scanned again,
// or watched for new words, mostly shows the runs it showed before, perhaps scrolled, and each
// reads as it did then. Reading is the costly part of recognition; preparing a run to look it up
// costs a fraction of a millisecond. Safe to use from several threads.
class RunReadingCache {
  public:
    // Keeps the prepared pixels of runs up to about this many bytes, least recently used out first.
    explicit RunReadingCache(std::size_t capacityBytes = kDefaultCapacityBytes);

    // The phrases of a run with exactly this crop's pixels and scale, as read before and moved to
    // its origin; otherwise what `readAnew` reads of it, kept. `readAnew` runs without the lock,
    // so that engines on other threads look up and read meanwhile.
    std::vector<ReadPhrase> read(const ReadableCrop& crop,
                                 const std::function<std::vector<ReadPhrase>()>& readAnew);

    std::size_t hits() const;

    // About a busy window's runs twice over (a 1280x800 window's come to about 2 MB).
    static constexpr std::size_t kDefaultCapacityBytes = 8u << 20;

  private:
    struct Key {
        std::string pixels;  // the crop's rows, then its size and scale
        std::size_t hash;
    };
    struct Entry {
        Key key;
        std::vector<ReadPhrase> phrases;  // boxes relative to the crop's origin
    };
    using Entries = std::list<Entry>;

    static Key keyOf(const ReadableCrop& crop);
    std::optional<std::vector<ReadPhrase>> find(const Key& key, cv::Point origin);
    void store(Key key, cv::Point origin, const std::vector<ReadPhrase>& phrases);

    const std::size_t capacityBytes_;
    mutable std::mutex mutex_;  // guards everything below
    Entries recent_;            // most recently used first
    std::unordered_multimap<std::size_t, Entries::iterator> byHash_;
    std::size_t bytes_ = 0;
    std::size_t hits_ = 0;
};

}  // namespace orlo::linux_backend
