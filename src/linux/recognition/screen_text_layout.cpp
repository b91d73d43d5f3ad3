#include "linux/recognition/screen_text_layout.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>

#include <opencv2/imgproc.hpp>

namespace orlo::linux_backend {
namespace {

// A grey step of this size between neighbouring pixels is part of a glyph's outline; light
// grey placeholder and disabled texts still clear it.
constexpr int kLayoutEdgeStep = 40;
// Straight strokes at least this long are borders, separators or grid lines: no glyph of
// screen text up to a dashboard's big figures (about 60 px) has one.
constexpr int kBorderLengthX = 40;
constexpr int kBorderLengthY = 48;
// Glyph clusters of one line differ in height by less than this factor unless the smaller
// one is punctuation inside the larger one's extent; a field's border beside its text
// differs by more.
constexpr double kMaxHeightRatio = 1.6;
// A thin vertical stroke this much taller than the glyphs beside it does not join them.
constexpr double kMaxBarRatio = 1.55;
// Runs narrower than this share of their height are lone strokes: borders, the text cursor.
constexpr double kMinRunAspect = 0.25;
// Neighbouring clusters join into one run while the gap stays below this share of the line
// height; wider gaps separate labels from values, buttons from buttons, column from column.
constexpr double kJoinGap = 1.0;
// A cluster joins a run only if the two together stay about one line tall.
constexpr double kMaxSpanGrowth = 1.45;
// Runs smaller than this are remnants of rounded corners and icon details, not text.
constexpr int kMinRunHeight = 7;
constexpr int kMinRunArea = 40;
// On a window, glyphs stay below a third of its height (taller shapes are pictures and
// frames) and below this; a picture this small or smaller is a box cut around a control or a
// line of text, whose glyphs may fill it.
constexpr int kTallestGlyph = 200;
constexpr int kTightBoxHeight = 64;

struct Cluster {
    cv::Rect box;
    std::vector<int> labels;
};

int right(const cv::Rect& r) {
    return r.x + r.width;
}
int bottom(const cv::Rect& r) {
    return r.y + r.height;
}

bool canJoin(const cv::Rect& run, const cv::Rect& next) {
    const int top = std::min(run.y, next.y);
    const int span = std::max(bottom(run), bottom(next)) - top;
    const int tallest = std::max(run.height, next.height);
    if (span > kMaxSpanGrowth * tallest) return false;
    const cv::Rect& smaller = run.height < next.height ? run : next;
    const cv::Rect& larger = run.height < next.height ? next : run;
    // Punctuation: a compact mark within the line's height (a period, a quote, a hyphen, a
    // minus, a degree sign that reaches a little higher than the figures) or hanging a little
    // below its baseline (a comma, a semicolon).
    const bool punctuation =
        smaller.y >= larger.y - 0.1 * larger.height &&
        bottom(smaller) <= bottom(larger) + 0.3 * larger.height &&
        smaller.height < 0.6 * larger.height &&
        smaller.width <= std::max(1.5 * smaller.height + 2, 0.7 * larger.height);
    if (!punctuation && larger.height > kMaxHeightRatio * smaller.height) return false;
    // A lone stroke taller than the text beside it is a field's edge or a separator.
    const auto bar = [](const cv::Rect& r) { return r.width <= 5 && r.height > 3 * r.width; };
    if ((bar(larger) && !bar(smaller)) && larger.height > kMaxBarRatio * smaller.height)
        return false;
    const int overlap = std::min(bottom(run), bottom(next)) - std::max(run.y, next.y);
    if (overlap <= 0) return false;
    const int gap = next.x - right(run);
    return gap <= kJoinGap * tallest && gap >= -run.width;
}

// Joins clusters along their text lines, scanning left to right; each cluster goes to the
// run whose right end lies closest before it.
std::vector<Cluster> joinAlongLines(std::vector<Cluster> clusters) {
    std::sort(clusters.begin(), clusters.end(),
              [](const Cluster& a, const Cluster& b) { return a.box.x < b.box.x; });
    std::vector<Cluster> runs;
    for (auto& cluster : clusters) {
        int best = -1;
        int bestGap = 0;
        for (int i = static_cast<int>(runs.size()) - 1; i >= 0; --i) {
            const cv::Rect& run = runs[static_cast<std::size_t>(i)].box;
            if (!canJoin(run, cluster.box)) continue;
            const int gap = std::abs(cluster.box.x - right(run));
            if (best < 0 || gap < bestGap) {
                best = i;
                bestGap = gap;
            }
        }
        if (best < 0) {
            runs.push_back(std::move(cluster));
            continue;
        }
        Cluster& run = runs[static_cast<std::size_t>(best)];
        run.box |= cluster.box;
        run.labels.insert(run.labels.end(), cluster.labels.begin(), cluster.labels.end());
    }
    return runs;
}

// An icon beside a label: a shape about as wide as tall (a word
// with a descender beside one without is wider), clearly taller than every glyph of the
// label and set apart by more than a letter gap. Tesseract
// reads it as a stray letter and, worse, misreads the label's first letters beside it.
constexpr double kIconHeightRatio = 1.2;
constexpr double kIconMinAspect = 0.66;
constexpr double kIconMaxAspect = 1.3;
constexpr double kIconGap = 0.25;

// Takes the icons out of a run; the labels of the glyphs that remain.
std::vector<int> withoutIcons(const std::vector<int>& labels, const cv::Mat& stats) {
    struct Unit {
        cv::Rect box;
        std::vector<int> labels;
    };
    std::vector<std::pair<cv::Rect, int>> boxes;
    for (int label : labels)
        boxes.push_back(
            {cv::Rect(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                      stats.at<int>(label, cv::CC_STAT_WIDTH),
                      stats.at<int>(label, cv::CC_STAT_HEIGHT)),
             label});
    std::sort(boxes.begin(), boxes.end(),
              [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
    // Clusters that overlap horizontally are parts of one glyph or one shape.
    std::vector<Unit> units;
    for (const auto& [box, label] : boxes) {
        if (!units.empty() && box.x <= right(units.back().box)) {
            units.back().box |= box;
            units.back().labels.push_back(label);
        } else {
            units.push_back({box, {label}});
        }
    }
    if (units.size() < 2) return labels;
    std::vector<int> heights;
    for (const Unit& unit : units) heights.push_back(unit.box.height);
    // In a toolbar every other unit is an icon: the lower third of the heights is text.
    const std::size_t third = (heights.size() - 1) / 3;
    std::nth_element(heights.begin(), heights.begin() + third, heights.end());
    const int usual = heights[third];
    // The measure is the glyphs beside the icon and, in a longer run (a toolbar's buttons,
    // each an icon and its label), the run's usual glyph height.
    const auto isIcon = [&](std::size_t index) {
        const cv::Rect& box = units[index].box;
        if (box.width < kIconMinAspect * box.height || box.width > kIconMaxAspect * box.height)
            return false;
        const bool first = index == 0;
        const bool last = index + 1 == units.size();
        const int leftGap = first ? box.height : box.x - right(units[index - 1].box);
        const int rightGap = last ? box.height : units[index + 1].box.x - right(box);
        if (std::min(leftGap, rightGap) < kIconGap * box.height) return false;
        int tallestOther = units.size() > 2 ? usual : 0;
        if (!first) tallestOther = std::max(tallestOther, units[index - 1].box.height);
        if (!last) tallestOther = std::max(tallestOther, units[index + 1].box.height);
        return box.height >= kIconHeightRatio * tallestOther;
    };
    std::vector<int> kept;
    for (std::size_t i = 0; i < units.size(); ++i)
        if (!isIcon(i)) kept.insert(kept.end(), units[i].labels.begin(), units[i].labels.end());
    return kept;
}

// Outlines around smaller shapes (a round avatar around its initials, a badge's or a
// button's border) are frames, not glyphs: cut into stacked lines they read as letters.
constexpr double kFrameContent = 0.45;
constexpr double kFrameCentring = 0.12;
// A counter (the hole of a degree sign or an "o") has its glyph's shape.
constexpr double kCounterLikeness = 0.25;

void dropFrames(std::vector<Cluster>& clusters) {
    std::vector<std::size_t> byLeft(clusters.size());
    std::iota(byLeft.begin(), byLeft.end(), 0);
    std::sort(byLeft.begin(), byLeft.end(),
              [&](std::size_t a, std::size_t b) { return clusters[a].box.x < clusters[b].box.x; });
    std::vector<bool> frame(clusters.size(), false);
    for (std::size_t i = 0; i < byLeft.size(); ++i) {
        const cv::Rect& outer = clusters[byLeft[i]].box;
        if (outer.height < 2 * kMinRunHeight) continue;
        for (std::size_t j = i + 1; j < byLeft.size(); ++j) {
            const cv::Rect& inner = clusters[byLeft[j]].box;
            if (inner.x >= right(outer)) break;
            // A glyph's counters (in "8", "%", "B") sit above and below its middle, and an
            // "O"'s fills most of it and has its shape; a frame's content is small and centred.
            const double middle = inner.y + inner.height / 2.0 - (outer.y + outer.height / 2.0);
            const double centre = inner.x + inner.width / 2.0 - (outer.x + outer.width / 2.0);
            const double innerAspect = static_cast<double>(inner.width) / inner.height;
            const double outerAspect = static_cast<double>(outer.width) / outer.height;
            const bool counter =
                std::abs(innerAspect - outerAspect) < kCounterLikeness * outerAspect;
            if (!counter && inner.y > outer.y && bottom(inner) < bottom(outer) &&
                right(inner) < right(outer) && inner.height < kFrameContent * outer.height &&
                std::abs(middle) < kFrameCentring * outer.height &&
                std::abs(centre) < 2 * kFrameCentring * outer.width) {
                frame[byLeft[i]] = true;
                break;
            }
        }
    }
    std::size_t index = 0;
    std::erase_if(clusters, [&](const Cluster&) { return frame[index++]; });
}

// The grey value below which the given share of the histogram lies.
int percentile(const std::array<int, 256>& histogram, int count, double share) {
    const int wanted = static_cast<int>(share * count);
    int seen = 0;
    for (int value = 0; value < 256; ++value) {
        seen += histogram[static_cast<std::size_t>(value)];
        if (seen > wanted) return value;
    }
    return 255;
}

// The pixels of borders, separators and grid lines: long, straight steps between two
// neighbouring rows or columns. Glyphs have no such steps (a word's letters sit on the
// baseline, but the step under each letter ends where the letter does), so text keeps its
// pixels even where a whole word's outline runs along one row.
cv::Mat straightStrokes(const cv::Mat& gray) {
    cv::Mat rowStep;
    cv::Mat columnStep;
    cv::absdiff(gray(cv::Rect(0, 1, gray.cols, gray.rows - 1)),
                gray(cv::Rect(0, 0, gray.cols, gray.rows - 1)), rowStep);
    cv::absdiff(gray(cv::Rect(1, 0, gray.cols - 1, gray.rows)),
                gray(cv::Rect(0, 0, gray.cols - 1, gray.rows)), columnStep);
    cv::Mat horizontal;
    cv::Mat vertical;
    cv::morphologyEx(rowStep > kLayoutEdgeStep, horizontal, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, {kBorderLengthX, 1}));
    cv::morphologyEx(columnStep > kLayoutEdgeStep, vertical, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, {1, kBorderLengthY}));
    cv::Mat strokes = cv::Mat::zeros(gray.size(), CV_8U);
    strokes(cv::Rect(0, 0, gray.cols, gray.rows - 1)) |= horizontal;
    strokes(cv::Rect(0, 0, gray.cols - 1, gray.rows)) |= vertical;
    // A step lies between two pixels, and the edge band around a line is a pixel wider
    // still on either side.
    cv::dilate(strokes, strokes, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    return strokes;
}

// The most frequent grey value of a region: a screen's background is flat.
int dominantGrey(const cv::Mat& region) {
    std::array<int, 256> histogram{};
    for (int y = 0; y < region.rows; ++y) {
        const auto* value = region.ptr<std::uint8_t>(y);
        for (int x = 0; x < region.cols; ++x) ++histogram[value[x]];
    }
    return static_cast<int>(std::max_element(histogram.begin(), histogram.end()) -
                            histogram.begin());
}

// Lines set close together touch in the edge mask; rows without ink between them show where
// one ends and the next begins. Slivers (an underscore, dots) stay with the line above.
std::vector<TextRun> splitStackedLines(const cv::Mat& gray, TextRun run) {
    const cv::Mat region = gray(run.box);
    const int paper = dominantGrey(region);
    std::vector<int> inkRows;
    for (int y = 0; y < region.rows; ++y) {
        const auto* value = region.ptr<std::uint8_t>(y);
        const auto* edge = run.glyphs.ptr<std::uint8_t>(y);
        bool ink = false;
        for (int x = 0; x < region.cols && !ink; ++x)
            ink = edge[x] && std::abs(value[x] - paper) > kLayoutEdgeStep;
        inkRows.push_back(ink ? 1 : 0);
    }
    std::vector<std::pair<int, int>> bands;  // [first row, end row) of consecutive ink rows
    for (int y = 0; y < region.rows; ++y) {
        if (!inkRows[static_cast<std::size_t>(y)]) continue;
        if (!bands.empty() && bands.back().second == y)
            bands.back().second = y + 1;
        else
            bands.push_back({y, y + 1});
    }
    std::vector<std::pair<int, int>> lines;
    for (const auto& band : bands) {
        if (!lines.empty() && band.second - band.first < kMinRunHeight - 2)
            lines.back().second = band.second;
        else if (!lines.empty() && lines.back().second - lines.back().first < kMinRunHeight - 2)
            lines.back().second = band.second;
        else
            lines.push_back(band);
    }
    if (lines.size() < 2) return {std::move(run)};
    std::vector<TextRun> split;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line takes the blank rows up to the middle of the gap on either side, where
        // its edge band lies.
        const int top = i == 0 ? 0 : (lines[i - 1].second + lines[i].first) / 2;
        const int end =
            i + 1 == lines.size() ? region.rows : (lines[i].second + lines[i + 1].first + 1) / 2;
        cv::Mat glyphs = run.glyphs.rowRange(top, end);
        const cv::Rect inside = cv::boundingRect(glyphs);
        if (inside.empty()) continue;
        split.push_back({cv::Rect(run.box.x + inside.x, run.box.y + top + inside.y, inside.width,
                                  inside.height),
                         glyphs(inside).clone(), inside.height});
    }
    return split;
}

int tallestGlyphIn(const cv::Mat& gray) {
    const int tight = std::min(gray.rows, kTightBoxHeight);
    return std::max(kMinRunHeight, std::min(kTallestGlyph, std::max(gray.rows / 3, tight)));
}

}  // namespace

cv::Mat withPaperBorder(const cv::Mat& gray, int width) {
    if (gray.empty()) return gray;
    std::array<int, 256> histogram{};
    const auto count = [&](const cv::Mat& strip) {
        for (int y = 0; y < strip.rows; ++y) {
            const auto* value = strip.ptr<std::uint8_t>(y);
            for (int x = 0; x < strip.cols; ++x) ++histogram[value[x]];
        }
    };
    count(gray.row(0));
    count(gray.row(gray.rows - 1));
    count(gray.col(0));
    count(gray.col(gray.cols - 1));
    const int paper =
        static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    cv::Mat padded;
    cv::copyMakeBorder(gray, padded, width, width, width, width, cv::BORDER_CONSTANT,
                       cv::Scalar(paper));
    return padded;
}

std::vector<TextRun> findTextRuns(const cv::Mat& gray) {
    if (gray.rows < 2 || gray.cols < 2) return {};
    cv::Mat gradient;
    cv::morphologyEx(gray, gradient, cv::MORPH_GRADIENT,
                     cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    const cv::Mat edges = gradient > kLayoutEdgeStep;
    const cv::Mat glyphEdges = edges & ~straightStrokes(gray);

    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int count =
        cv::connectedComponentsWithStats(glyphEdges, labels, stats, centroids, 8, CV_32S);
    const int tallestGlyph = tallestGlyphIn(gray);
    std::vector<Cluster> clusters;
    for (int label = 1; label < count; ++label) {
        const cv::Rect box(
            stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
            stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        if (stats.at<int>(label, cv::CC_STAT_AREA) < 4 || box.height > tallestGlyph) continue;
        clusters.push_back({box, {label}});
    }
    dropFrames(clusters);
    // Two passes: the second joins runs that began apart, e.g. after a taller first glyph.
    auto joined = joinAlongLines(joinAlongLines(std::move(clusters)));

    std::vector<int> runOfLabel(static_cast<std::size_t>(count), -1);
    std::vector<TextRun> runs;
    const auto looksLikeText = [&](const cv::Rect& box) {
        return box.height >= kMinRunHeight && box.area() >= kMinRunArea &&
               box.width >= kMinRunAspect * box.height;
    };
    for (auto& cluster : joined) {
        const auto kept = withoutIcons(cluster.labels, stats);
        if (kept.size() == cluster.labels.size()) continue;
        cluster.labels = kept;
        cluster.box = cv::Rect();
        for (int label : kept)
            cluster.box |= cv::Rect(
                stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
    }
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const Cluster& cluster = joined[i];
        const cv::Rect& box = cluster.box;
        if (!looksLikeText(box)) continue;
        const int index = static_cast<int>(i);
        for (int label : cluster.labels) runOfLabel[static_cast<std::size_t>(label)] = index;
        TextRun run{box, cv::Mat::zeros(box.size(), CV_8U), 0};
        for (int label : cluster.labels)
            run.lineHeight = std::max(run.lineHeight, stats.at<int>(label, cv::CC_STAT_HEIGHT));
        for (int y = 0; y < box.height; ++y) {
            const int* row = labels.ptr<int>(box.y + y) + box.x;
            auto* out = run.glyphs.ptr<std::uint8_t>(y);
            for (int x = 0; x < box.width; ++x)
                if (row[x] > 0 && runOfLabel[static_cast<std::size_t>(row[x])] == index)
                    out[x] = 255;
        }
        for (auto& line : splitStackedLines(gray, std::move(run)))
            if (looksLikeText(line.box) && line.box.height <= tallestGlyph)
                runs.push_back(std::move(line));
    }
    std::sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) {
        const int midA = a.box.y + a.box.height / 2;
        const int midB = b.box.y + b.box.height / 2;
        return midA != midB ? midA < midB : a.box.x < b.box.x;
    });
    return runs;
}

ReadableCrop readableCrop(const cv::Mat& gray, const TextRun& run, int scale) {
    // The edge mask covers a stroke's outline; widening it takes in the inside of bold strokes
    // and the anti-aliased fringe.
    const int widen = 2 + run.lineHeight / 16;
    cv::Mat keep;
    cv::dilate(run.glyphs, keep,
               cv::getStructuringElement(cv::MORPH_RECT, {2 * widen + 1, 2 * widen + 1}));
    const cv::Mat source = gray(run.box);

    std::array<int, 256> background{};
    std::array<int, 256> glyph{};
    int backgroundCount = 0;
    int glyphCount = 0;
    for (int y = 0; y < source.rows; ++y) {
        const auto* value = source.ptr<std::uint8_t>(y);
        const auto* kept = keep.ptr<std::uint8_t>(y);
        const auto* edge = run.glyphs.ptr<std::uint8_t>(y);
        for (int x = 0; x < source.cols; ++x) {
            if (!kept[x]) {
                ++background[value[x]];
                ++backgroundCount;
            }
            if (edge[x]) {
                ++glyph[value[x]];
                ++glyphCount;
            }
        }
    }
    if (backgroundCount < 8) {
        background = glyph;
        backgroundCount = glyphCount;
    }
    const int paper = percentile(background, backgroundCount, 0.5);
    const int darkInk = percentile(glyph, glyphCount, 0.05);
    const int lightInk = percentile(glyph, glyphCount, 0.95);
    // The ink is whichever extreme of the glyph pixels lies further from the background.
    const int ink = (paper - darkInk >= lightInk - paper) ? darkInk : lightInk;
    const double span = paper == ink ? 1.0 : static_cast<double>(paper - ink);

    const int margin = std::max(3, run.lineHeight / 3);
    cv::Mat clean(run.box.height + 2 * margin, run.box.width + 2 * margin, CV_8U, cv::Scalar(255));
    for (int y = 0; y < source.rows; ++y) {
        const auto* value = source.ptr<std::uint8_t>(y);
        const auto* kept = keep.ptr<std::uint8_t>(y);
        auto* out = clean.ptr<std::uint8_t>(y + margin) + margin;
        for (int x = 0; x < source.cols; ++x) {
            if (!kept[x]) continue;
            const double level = 255.0 * (value[x] - ink) / span;
            out[x] = static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
        }
    }
    ReadableCrop crop{clean, {run.box.x - margin, run.box.y - margin}, std::max(1, scale)};
    if (scale > 1) cv::resize(clean, crop.image, {}, scale, scale, cv::INTER_CUBIC);
    return crop;
}

}  // namespace orlo::linux_backend
