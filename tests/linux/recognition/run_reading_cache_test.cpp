#include "linux/recognition/run_reading_cache.hpp"

#include <gtest/gtest.h>

namespace orlo::linux_backend {
namespace {

ReadableCrop cropAt(cv::Point origin, int seed, int scale = 2, cv::Size size = {60, 20}) {
    cv::Mat image(size, CV_8U, cv::Scalar(255));
    for (int x = 0; x < size.width; x += 3)
        image.at<std::uint8_t>(size.height / 2, x) = static_cast<std::uint8_t>(seed + x);
    return {image, origin, scale};
}

std::vector<ReadPhrase> readAt(cv::Point origin) {
    return {
        {"Save", {{0, origin.x + 2, origin.y + 3, 5, 8}, {1, origin.x + 7, origin.y + 3, 4, 8}}}};
}

// What the cache gives for the crop without reading it, or nothing when it had to read.
std::optional<std::vector<ReadPhrase>> known(RunReadingCache& cache, const ReadableCrop& crop,
                                             const std::vector<ReadPhrase>& readAnew = {}) {
    bool read = false;
    auto phrases = cache.read(crop, [&] {
        read = true;
        return readAnew;
    });
    if (read) return std::nullopt;
    return phrases;
}

TEST(RunReadingCache, ARunSeenBeforeReadsAsThenWhereverItIsNow) {
    RunReadingCache cache;
    EXPECT_FALSE(known(cache, cropAt({100, 40}, 1), readAt({100, 40})));
    EXPECT_EQ(known(cache, cropAt({100, 40}, 1)), readAt({100, 40}));
    EXPECT_EQ(known(cache, cropAt({30, 400}, 1)), readAt({30, 400}));  // scrolled
    EXPECT_EQ(cache.hits(), 2u);
}

TEST(RunReadingCache, AnyOtherPixelOrScaleIsAnotherRun) {
    RunReadingCache cache;
    const ReadableCrop seen = cropAt({0, 0}, 1);
    known(cache, seen, readAt({0, 0}));
    ReadableCrop onePixel{seen.image.clone(), seen.origin, seen.scale};
    onePixel.image.at<std::uint8_t>(0, 0) = 254;
    EXPECT_FALSE(known(cache, onePixel));
    EXPECT_FALSE(known(cache, cropAt({0, 0}, 1, 3)));
    EXPECT_FALSE(known(cache, cropAt({0, 0}, 1, 2, {20, 60})));  // same bytes, other shape
    EXPECT_EQ(cache.hits(), 0u);
}

TEST(RunReadingCache, TheLeastRecentlyUsedRunsMakeRoomFirst) {
    // Room for three crops of 60x20 pixels.
    RunReadingCache cache(3 * (60 * 20 + 16));
    for (int seed = 0; seed < 3; ++seed) known(cache, cropAt({0, 0}, seed), readAt({seed, 0}));
    EXPECT_TRUE(known(cache, cropAt({0, 0}, 0)));  // now the most recent
    known(cache, cropAt({0, 0}, 3), readAt({3, 0}));
    // Looked up before the miss below, which is kept and makes room in turn.
    EXPECT_TRUE(known(cache, cropAt({0, 0}, 0)));
    EXPECT_TRUE(known(cache, cropAt({0, 0}, 2)));
    EXPECT_TRUE(known(cache, cropAt({0, 0}, 3)));
    EXPECT_FALSE(known(cache, cropAt({0, 0}, 1)));
    RunReadingCache tiny(100);
    known(tiny, cropAt({0, 0}, 0), readAt({0, 0}));  // larger than all its room
    EXPECT_FALSE(known(tiny, cropAt({0, 0}, 0)));
}

}  // namespace
}  // namespace orlo::linux_backend
