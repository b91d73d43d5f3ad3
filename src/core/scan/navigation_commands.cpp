/*
 * Turns navigation keys into moves over the scanned lines held in the shared NavigationState. A
 * move changes an index, clamps it, then works out the screen point (logging and perhaps sounding
 * a tone on the way), warps the pointer and speaks. The jumps to an edge set an index one step
 * short of the goal and reuse the single-step moves. The indexes may lie outside the lines between
 * commands, so clampPosition has to run before currentItem.
 */
#include "core/scan/navigation_commands.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/scan/graphemes.hpp"
#include "core/scan/recognition.hpp"
#include "core/support/image_crop.hpp"
#include "core/support/printed_form.hpp"

namespace orlo {

namespace {

constexpr const char* kBox = "Box: ";

// The same box measured from the image's top-left corner, y downwards.
Rect flipped(const Rect& box) {
    // A box with y 0.7 and height 0.2 reaches up to 0.9, so its top edge lies 0.1 below the
    // image's top.
    return {box.x, 1 - (box.y + box.height), box.width, box.height};
}

Rect toPixels(const Rect& box, const Image& image) {
    const double width = image.width;
    const double height = image.height;
    return {box.x * width, box.y * height, box.width * width, box.height * height};
}

// Needs a count of at least 1: with 0 the upper bound would be -1, below the lower one, which
// std::clamp does not allow.
std::int64_t clampIndex(std::int64_t index, std::size_t count) {
    return std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1);
}

// Whole points towards zero; an AI area may be given with numbers far outside any screen.
long long truncated(double value) {
    // Just under 2^63, since casting a double outside the range of long long is undefined. NaN
    // would pass through the clamp, so it is handled apart.
    constexpr double kLimit = 9.2e18;
    if (std::isnan(value)) return 0;
    return static_cast<long long>(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

}  // namespace

void NavigationCommands::clampPosition() {
    NavigationState& nav = s_.navigation;
    // The line goes first because the item's range is the size of the line finally chosen.
    nav.lineIndex = clampIndex(nav.lineIndex, nav.lines.size());
    nav.itemIndex =
        clampIndex(nav.itemIndex, nav.lines[static_cast<std::size_t>(nav.lineIndex)].size());
}

// Indexes without checking, so the position must already be clamped.
const Observation& NavigationCommands::currentItem() const {
    const NavigationState& nav = s_.navigation;
    return nav
        .lines[static_cast<std::size_t>(nav.lineIndex)][static_cast<std::size_t>(nav.itemIndex)];
}

void NavigationCommands::logPosition() {
    s_.logger.log(std::to_string(s_.navigation.lineIndex) + ", " +
                  std::to_string(s_.navigation.itemIndex));
}

Point NavigationCommands::pointForBox(const Rect& box) {
    const NavigationState& nav = s_.navigation;
    // The image serves only this log entry, which keeps the box's lower-left origin; the point
    // below needs no image.
    if (nav.capturedImage) s_.logger.log(kBox + printedRect(toPixels(box, *nav.capturedImage)));

    const Rect top = flipped(box);
    const Point centre{top.x + top.width / 2, 1 - box.y - box.height / 2};
    s_.logger.log(printedPoint(centre));

    if (s_.settings.positionalAudio) {
        // The tone's formulas are fixed in 32-bit arithmetic so that pitches stay exactly
        // what users have learned: 1100 Hz at the top edge, 100 Hz at the bottom.
        const float height = static_cast<float>(centre.y);
        // A centre 0.2 down from the top gives 0.8 * 1000 + 100 = 900 Hz.
        const float frequency = (1.0f - height) * 1000.0f + 100.0f;
        // A centre at 0.25 of the width gives a pan of -0.5, halfway to the left.
        const float pan = static_cast<float>(std::clamp(2 * centre.x - 1, -1.0, 1.0));
        s_.tones.playTone(frequency, pan);
    }

    // The size loses its fraction before scaling: a width of 800.6 counts as 800, so a centre at
    // 0.25 lies 200 into the area, and an origin at x 100 makes that 300 on the screen.
    const double width = std::trunc(nav.windowSize.width);
    const double height = std::trunc(nav.windowSize.height);
    const Point inArea{centre.x * width, centre.y * height};
    s_.logger.log(printedPoint(inArea));
    return {inArea.x + nav.windowOrigin.x, inArea.y + nav.windowOrigin.y};
}

void NavigationCommands::moveItem(int step) {
    NavigationState& nav = s_.navigation;
    if (nav.lines.empty()) return;
    nav.itemIndex += step;
    // One before the first character, so the next step forward lands on index 0.
    nav.characterIndex = -1;
    clampPosition();
    logPosition();
    const Observation& item = currentItem();
    // The tone sounds inside pointForBox, so with moveMouse off this move is silent apart from the
    // speech.
    if (s_.settings.moveMouse) s_.pointer.warp(pointForBox(item.boundingBox));
    s_.speech.speak(item.value, Announcement::interruptible);
}

void NavigationCommands::moveLine(int step) {
    NavigationState& nav = s_.navigation;
    if (nav.lines.empty()) return;
    nav.lineIndex += step;
    nav.itemIndex = 0;
    nav.characterIndex = -1;
    clampPosition();
    logPosition();
    const Line& line = nav.lines[static_cast<std::size_t>(nav.lineIndex)];
    // The pointer goes to the line's first item although the whole line is spoken; front() relies
    // on lines never being empty.
    if (s_.settings.moveMouse) s_.pointer.warp(pointForBox(line.front().boundingBox));
    std::string text;
    for (const Observation& item : line) {
        text += ' ';
        text += item.value;
    }
    s_.speech.speak(text, Announcement::interruptible);
}

void NavigationCommands::moveCharacter(int step) {
    NavigationState& nav = s_.navigation;
    if (nav.lines.empty()) return;
    clampPosition();
    const auto& observation = currentItem().vnObservation;
    if (!observation) return;

    // The ranges are cut from the observation's own string, the one boundingBoxOfRange is asked
    // about, and the spoken view points into this local copy.
    const std::string text = observation->bestString();
    const auto characters = graphemeClusters(text);
    if (characters.empty()) return;
    // Both directions stay within the text: a cursor left past the end by a shorter
    // rescan comes back to the last character instead of pointing nowhere.
    nav.characterIndex = clampIndex(nav.characterIndex + step, characters.size());

    const ByteRange range = characters[static_cast<std::size_t>(nav.characterIndex)];
    const auto box = observation->boundingBoxOfRange(range.begin, range.end);
    // The index has already moved, so a character without a box is passed silently and the next
    // press goes on from it.
    if (!box) return;
    // Unlike the item and line moves, this warps the pointer whatever moveMouse says.
    s_.pointer.warp(pointForBox(*box));
    s_.speech.speak(std::string_view(text).substr(range.begin, range.end - range.begin),
                    Announcement::interruptible);
}

void NavigationCommands::nextItem() {
    moveItem(+1);
}
void NavigationCommands::previousItem() {
    moveItem(-1);
}
void NavigationCommands::nextLine() {
    moveLine(+1);
}
void NavigationCommands::previousLine() {
    moveLine(-1);
}
void NavigationCommands::nextCharacter() {
    moveCharacter(+1);
}
void NavigationCommands::previousCharacter() {
    moveCharacter(-1);
}

void NavigationCommands::reportLocation() {
    NavigationState& nav = s_.navigation;
    if (nav.lines.empty()) return;
    clampPosition();
    const Point point = pointForBox(currentItem().boundingBox);
    // Taking the origin off again gives the place within the scanned area rather than on the
    // screen.
    const long long x = truncated(point.x - nav.windowOrigin.x);
    const long long y = truncated(point.y - nav.windowOrigin.y);
    s_.speech.speak(std::to_string(x) + ", " + std::to_string(y), Announcement::interruptible);
}

void NavigationCommands::identifyObject() {
    NavigationState& nav = s_.navigation;
    if (nav.lines.empty()) return;
    clampPosition();
    const Observation& item = currentItem();
    // Only items carrying the object marker as their value go to the describer; others are ignored
    // without speech.
    if (item.value != kObjectValue) return;
    const auto image = nav.capturedImage;
    if (!image) return;
    const Rect pixels = toPixels(flipped(item.boundingBox), *image);
    s_.logger.log(printedRect(pixels));
    auto part = cropImage(*image, pixels);
    if (!part) return;
    s_.describer.askAboutImage(std::make_shared<const Image>(std::move(*part)));
}

void NavigationCommands::top() {
    NavigationState& nav = s_.navigation;
    if (nav.lines.empty()) return;
    // Stepping back from 1 lands on 0, even when there is just one line.
    nav.lineIndex = 1;
    nav.itemIndex = 0;
    previousLine();
}

void NavigationCommands::bottom() {
    NavigationState& nav = s_.navigation;
    if (nav.lines.empty()) return;
    // With five lines, 3 steps to 4; with one line, -1 steps to 0.
    nav.lineIndex = static_cast<std::int64_t>(nav.lines.size()) - 2;
    nav.itemIndex = 0;
    nextLine();
}

void NavigationCommands::beginning() {
    NavigationState& nav = s_.navigation;
    if (nav.lines.empty()) return;
    nav.itemIndex = 1;
    previousItem();
}

void NavigationCommands::end() {
    NavigationState& nav = s_.navigation;
    if (nav.lines.empty()) return;
    // Right after a scan that reset the position the line index lies outside the lines; the
    // move then clamps it to the first or last line, so measure that line.
    const auto line = clampIndex(nav.lineIndex, nav.lines.size());
    nav.itemIndex = static_cast<std::int64_t>(nav.lines[static_cast<std::size_t>(line)].size()) - 2;
    nextItem();
}

void NavigationCommands::exitNavigation() {
    s_.speech.speak(kExitNavigationSpeech, Announcement::interruptible);
    // AutoScan checks this flag on a click and again when its delay ends, so clearing it also
    // keeps a pending rescan from running.
    s_.navigation.navigationActive = false;
    s_.navigationKeys.unregisterNavigationShortcuts();
}

}  // namespace orlo
