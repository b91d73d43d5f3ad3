/*
 * Runs NavigationCommands over a small scan result and checks what reaches the speech, tone,
 * pointer, describer, key and log fakes. The cursor lives in NavigationState as a line, an item
 * and a character index, with -1 for a position that is not set; tests either move it by commands
 * or write the indexes directly. Boxes are fractions of the window with y counted from the bottom,
 * while spoken places and pointer positions count from the top, so the expected values contain a
 * flip. A separate test covers the printed form of numbers, on which the logged coordinates rest.
 */
#include "core/scan/navigation_commands.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/support/printed_form.hpp"
#include "fakes/fake_text_recognizer.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/recording_image_describer.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_navigation_keys.hpp"
#include "fakes/recording_pointer.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/recording_tone_player.hpp"

namespace orlo {
namespace {

using Strings = std::vector<std::string>;

Observation text(std::string value, Rect box) {
    Observation item;
    item.boundingBox = box;
    item.vnObservation = std::make_shared<fakes::FakeTextObservation>(value, box);
    // Moved last because the fake observation above still needs the text.
    item.value = std::move(value);
    return item;
}

// Has no vnObservation, which is what sets it apart from a text here: there are no characters to
// step through, but it can be sent to the describer.
Observation object(Rect box) {
    Observation item;
    item.boundingBox = box;
    item.value = "OBJECT";
    return item;
}

// A result of three lines in a 400x200 window at (100, 100), cursor reset.
struct NavigationWorld {
    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
    Settings settings{preferences, logger};
    NavigationState navigation;
    fakes::RecordingSpeech speech;
    fakes::RecordingTonePlayer tones;
    fakes::RecordingPointer pointer;
    fakes::RecordingImageDescriber describer;
    fakes::RecordingNavigationKeys navigationKeys;
    // Declared after everything it is built from, since members are initialised in the order of
    // their declaration.
    NavigationCommands commands{
        {navigation, settings, logger, speech, tones, pointer, describer, navigationKeys}};

    NavigationWorld() {
        navigation.windowOrigin = {100, 100};
        navigation.windowSize = {400, 200};
        // As large as the window, so one pixel stands for one point and crop sizes can be read
        // directly from the boxes.
        auto image = Image::blank(400, 200);
        // A red pixel at the top-left corner of the object's box, to see the crop's place.
        std::uint8_t* red = image.pixel(180, 100);
        // Green goes to 0 as well, and that is the channel the crop test reads. The place follows
        // from the object's box: x is 0.45 * 400 = 180, and the top edge is (1 - 0.3 - 0.2) * 200
        // = 100 from the top.
        red[0] = 0xFF, red[1] = 0, red[2] = 0;
        navigation.capturedImage = std::make_shared<const Image>(std::move(image));
        navigation.lines = {
            {text("Hello", {0.1, 0.8, 0.2, 0.1}), text("world", {0.4, 0.8, 0.2, 0.1})},
            {object({0.45, 0.3, 0.1, 0.2})},
            {text("he\xCC\x81y \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {0.1, 0.1, 0.8, 0.1})},
        };
    }
    std::string lastSpoken() const {
        const auto spoken = speech.spoken();
        return spoken.empty() ? "" : spoken.back();
    }
};

struct NavigationCommandsTest : ::testing::Test, NavigationWorld {};

TEST_F(NavigationCommandsTest, TheFirstMoveAfterAResetLandsOnTheStart) {
    struct Case {
        const char* command;
        void (NavigationCommands::*move)();
        const char* spoken;
    };
    const Case cases[] = {
        {"Right", &NavigationCommands::nextItem, "Hello"},
        {"Left", &NavigationCommands::previousItem, "Hello"},
        {"Down", &NavigationCommands::nextLine, " Hello world"},
        {"Up", &NavigationCommands::previousLine, " Hello world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A new world for each case, because the first move would leave the cursor set and the
        // next case would no longer start from a reset.
        NavigationWorld world;
        (world.commands.*c.move)();
        EXPECT_EQ(world.speech.spoken(), Strings{c.spoken});
        EXPECT_EQ(world.navigation.lineIndex, 0);
        EXPECT_EQ(world.navigation.itemIndex, 0);
        EXPECT_TRUE(world.logger.contains("0, 0"));
        EXPECT_EQ(world.pointer.warps.size(), 1u);
    }
}

TEST_F(NavigationCommandsTest, MovesStopAtTheEdgesWithoutWrapping) {
    commands.nextItem();
    commands.nextItem();
    commands.nextItem();
    // The line has two items, so the third move stays on item 1 and speaks it again instead of
    // keeping silent.
    EXPECT_EQ(speech.spoken(), (Strings{"Hello", "world", "world"}));
    EXPECT_TRUE(speech.mustHear().empty()) << "each move replaces the one before";
    EXPECT_EQ(navigation.lineIndex, 0);  // never on to the next line

    commands.previousLine();
    EXPECT_EQ(lastSpoken(), " Hello world");
    // A line move goes to the line's first item even when there is no line above to go to; the
    // item index was 1 before.
    EXPECT_EQ(navigation.itemIndex, 0);

    commands.nextLine();
    commands.nextLine();
    commands.nextLine();
    EXPECT_EQ(navigation.lineIndex, 2);
    EXPECT_EQ(lastSpoken(), " he\xCC\x81y \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    EXPECT_TRUE(logger.contains("2, 0"));
}

TEST_F(NavigationCommandsTest, CharactersAreWholeGraphemeClustersWithTheirOwnBoxes) {
    navigation.lineIndex = 2;
    navigation.itemIndex = 0;
    commands.previousCharacter();  // right after a move: the first character
    commands.nextCharacter();
    commands.nextCharacter();
    commands.nextCharacter();
    commands.nextCharacter();
    commands.nextCharacter();  // the last character again
    EXPECT_EQ(speech.spoken(),
              (Strings{"h", "e\xCC\x81", "y", " ", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                       "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}));
    EXPECT_EQ(navigation.characterIndex, 4);
    // The fake gives each of the 14 bytes an equal slot of the box, from x = 0.1; the
    // accented e takes bytes 1 to 3, the thumbs up with its skin tone bytes 6 to 13.
    ASSERT_EQ(pointer.warps.size(), 6u);
    // Turns a distance in byte slots into a screen x: window origin plus the fraction of the 400
    // points. Bytes 1 to 3 cover slots 1 to 4 with centre 2.5, about 197.1; bytes 6 to 13 cover
    // slots 6 to 14 with centre 10, about 368.6.
    const auto slotCentre = [](double slots) { return 100 + (0.1 + 0.8 / 14 * slots) * 400; };
    EXPECT_NEAR(pointer.warps[1].x, slotCentre(2.5), 1e-9);
    EXPECT_NEAR(pointer.warps[5].x, slotCentre(10), 1e-9);
    // The box reaches from 0.1 to 0.2 above the bottom, so its centre is 0.15 from the bottom and
    // 0.85 from the top.
    EXPECT_NEAR(pointer.warps[5].y, 100 + 0.85 * 200, 1e-9);

    // The line has a single item, so the cursor stays on it, yet the character index is reset and
    // reading starts again at "h".
    commands.nextItem();
    EXPECT_EQ(navigation.characterIndex, -1);
    commands.nextCharacter();
    EXPECT_EQ(lastSpoken(), "h");
}

TEST_F(NavigationCommandsTest, CharacterMovesMoveThePointerEvenWithMoveMouseOff) {
    settings.moveMouse = false;
    settings.positionalAudio = true;
    commands.nextItem();
    commands.previousLine();
    // With moveMouse off, item and line moves skip the tone too, although positionalAudio is on.
    EXPECT_TRUE(pointer.warps.empty());
    EXPECT_TRUE(tones.tones.empty());
    commands.nextCharacter();
    commands.reportLocation();
    // One warp but two tones: reporting the location plays a tone and leaves the pointer where it
    // is.
    EXPECT_EQ(pointer.warps.size(), 1u);
    EXPECT_EQ(tones.tones.size(), 2u);
}

TEST_F(NavigationCommandsTest, ACursorLeftPastTheEndOfAShorterTextComesBack) {
    navigation.lineIndex = 0;
    navigation.itemIndex = 1;
    navigation.characterIndex = 12;  // from a longer text before a rescan
    commands.previousCharacter();
    // "world" has five characters, so index 12 comes back to the last one, 4, and not to the one
    // before it.
    EXPECT_EQ(lastSpoken(), "d");
    EXPECT_EQ(navigation.characterIndex, 4);
}

TEST_F(NavigationCommandsTest, ObjectsHaveNoCharactersButCanBeIdentified) {
    commands.nextLine();
    commands.nextLine();
    // A value that no object could have produced, to show that the character commands leave the
    // index alone and do not reset it.
    navigation.characterIndex = 3;
    const auto spoken = speech.spoken().size();
    commands.nextCharacter();
    commands.previousCharacter();
    EXPECT_EQ(speech.spoken().size(), spoken);
    EXPECT_EQ(navigation.characterIndex, 3);

    commands.identifyObject();
    ASSERT_EQ(describer.asked.size(), 1u);
    const Image& part = *describer.asked[0];
    EXPECT_EQ(part.width, 40);
    EXPECT_EQ(part.height, 40);
    EXPECT_EQ(part.pixel(0, 0)[1], 0);  // the red marker sits at the crop's top-left corner
    // The neighbouring pixel is still unmarked, so a crop shifted by a single pixel would be
    // noticed.
    EXPECT_EQ(part.pixel(1, 0)[1], 0xFF);
    EXPECT_TRUE(logger.contains("(180.0, 100.0, 40.0, 40.0)"));
}

TEST_F(NavigationCommandsTest, IdentifyObjectIgnoresTextAndMissingPictures) {
    commands.identifyObject();  // clamps onto "Hello", a text
    EXPECT_EQ(navigation.lineIndex, 0);
    EXPECT_TRUE(describer.asked.empty());

    navigation.lineIndex = 1;
    navigation.capturedImage.reset();
    commands.identifyObject();
    EXPECT_TRUE(describer.asked.empty());
}

TEST_F(NavigationCommandsTest, ReportLocationSpeaksTheCentreWithinTheWindow) {
    navigation.lines = {{text("Centre", {0.45, 0.7, 0.1, 0.1})}};
    commands.reportLocation();  // clamps the reset cursor first
    // The box's centre is (0.5, 0.75), giving 0.5 * 400 = 200 and (1 - 0.75) * 200 = 50. The
    // window's origin is left out here, while the warp below adds it and goes to (300, 150).
    EXPECT_EQ(speech.spoken(), Strings{"200, 50"});
    EXPECT_TRUE(pointer.warps.empty());

    commands.nextItem();
    ASSERT_EQ(pointer.warps.size(), 1u);
    EXPECT_NEAR(pointer.warps[0].x, 300, 1e-9);
    EXPECT_NEAR(pointer.warps[0].y, 150, 1e-9);
}

TEST_F(NavigationCommandsTest, PointForBoxLogsItsSteps) {
    const Point point = commands.pointForBox({0.25, 0.5, 0.5, 0.25});
    // The logged box keeps y from the bottom, 0.5 * 200 = 100. The centre (0.5, 0.625) is then
    // flipped to 0.375 and scaled to (200, 75); adding the origin (100, 100) gives the returned
    // point.
    EXPECT_EQ(logger.messages(),
              (Strings{"Box: (100.0, 100.0, 200.0, 50.0)", "(0.5, 0.375)", "(200.0, 75.0)"}));
    EXPECT_EQ(point, (Point{300, 175}));

    navigation.capturedImage.reset();
    // The fractions of the size are dropped before scaling, so the point is the same as with 400
    // by 200. Without a picture the call adds two messages, not three.
    navigation.windowSize = {400.9, 200.9};  // whole points only
    EXPECT_EQ(commands.pointForBox({0.25, 0.5, 0.5, 0.25}), (Point{300, 175}));
    EXPECT_EQ(logger.messages().size(), 5u);
}

TEST_F(NavigationCommandsTest, ToneFollowsHeightAndHorizontalPlace) {
    settings.positionalAudio = true;
    struct Case {
        Rect box;
        float frequency;
        float pan;
    };
    // The expected values follow 100 + 1000 * y and 2 * x - 1 for the box's centre. In the last
    // case the centre is (0.2, 0.75), which gives 850 and -0.6; in the fourth x is 1.6, and the
    // pan of 2.2 is limited to 1.
    const Case cases[] = {
        {{0.4, 0.95, 0.2, 0.1}, 1100, 0},    // centre on the top edge, in the middle
        {{-0.1, -0.05, 0.2, 0.1}, 100, -1},  // bottom edge, left edge
        {{0.9, 0.45, 0.2, 0.1}, 600, 1},     // right edge
        {{1.5, 0.45, 0.2, 0.1}, 600, 1},     // beyond the right edge: limited
        {{0.15, 0.7, 0.1, 0.1}, 850, -0.6f},
    };
    for (const Case& c : cases) {
        commands.pointForBox(c.box);
        ASSERT_FALSE(tones.tones.empty());
        EXPECT_NEAR(tones.tones.back().frequency, c.frequency, 1e-3);
        EXPECT_NEAR(tones.tones.back().pan, c.pan, 1e-6);
    }
}

TEST_F(NavigationCommandsTest, AnEmptyResultMakesEveryCommandSilent) {
    navigation.lines.clear();
    const std::function<void()> all[] = {
        [&] { commands.nextItem(); },       [&] { commands.previousItem(); },
        [&] { commands.nextLine(); },       [&] { commands.previousLine(); },
        [&] { commands.nextCharacter(); },  [&] { commands.previousCharacter(); },
        [&] { commands.reportLocation(); }, [&] { commands.identifyObject(); },
    };
    for (const auto& command : all) command();
    EXPECT_TRUE(speech.spoken().empty());
    EXPECT_TRUE(logger.messages().empty());
    EXPECT_TRUE(pointer.warps.empty());
    EXPECT_TRUE(describer.asked.empty());
    // The indexes must stay at -1, so that the first move after the next scan still lands on the
    // start.
    EXPECT_EQ(navigation.lineIndex, -1);
    EXPECT_EQ(navigation.itemIndex, -1);
    EXPECT_EQ(navigation.characterIndex, -1);
}

TEST(PrintedForm, NumbersReadBackExactly) {
    const std::pair<double, const char*> cases[] = {
        {0, "0.0"},      {12, "12.0"},           {-3.5, "-3.5"},
        {0.1, "0.1"},    {0.375, "0.375"},       {1e-05, "1e-05"},
        {1e16, "1e+16"}, {1234567, "1234567.0"}, {1.0 / 3, "0.3333333333333333"},
    };
    // The expected texts show the form: whole numbers keep a ".0", very large and very small ones
    // turn to an exponent, and a third gets just the 16 digits needed to read back as the same
    // double.
    for (const auto& [value, printed] : cases) EXPECT_EQ(printedNumber(value), printed);
}

// The composite moves set the position beside their goal and step onto it with a real move.
TEST_F(NavigationCommandsTest, CompositeMovesLandOnTheEdges) {
    // Builds lines with the given numbers of items; {2, 5} gives w0 to w1 and then w0 to w4. The
    // boxes are all alike because these cases check indexes and no places.
    const auto lines = [](std::vector<int> itemsPerLine) {
        std::vector<Line> result;
        for (int count : itemsPerLine) {
            Line line;
            for (int i = 0; i < count; ++i)
                line.push_back(text("w" + std::to_string(i), {0.1, 0.5, 0.1, 0.1}));
            result.push_back(line);
        }
        return result;
    };
    struct Case {
        std::vector<int> lines;
        std::int64_t lineIndex, itemIndex;
        void (NavigationCommands::*move)();
        std::int64_t wantLine, wantItem;
    };
    const Case cases[] = {
        {{2, 3, 1}, 2, 0, &NavigationCommands::top, 0, 0},
        {{2, 3, 1}, 0, 1, &NavigationCommands::bottom, 2, 0},
        {{4}, 0, 0, &NavigationCommands::top, 0, 0},
        {{4}, 0, 3, &NavigationCommands::bottom, 0, 0},
        {{2, 5}, 1, 4, &NavigationCommands::beginning, 1, 0},
        {{2, 5}, 1, 0, &NavigationCommands::end, 1, 4},
        {{1, 5}, 0, 0, &NavigationCommands::end, 0, 0},
        // Right after a scan reset the position: "End" measures the line it is clamped to.
        {{3, 5}, -1, -1, &NavigationCommands::end, 0, 2},
        {{3, 5}, 7, -1, &NavigationCommands::end, 1, 4},
    };
    for (const auto& c : cases) {
        navigation.lines = lines(c.lines);
        navigation.lineIndex = c.lineIndex;
        navigation.itemIndex = c.itemIndex;
        (commands.*c.move)();
        // Prints the case's place in the table when a check fails.
        EXPECT_EQ(navigation.lineIndex, c.wantLine) << &c - cases;
        EXPECT_EQ(navigation.itemIndex, c.wantItem) << &c - cases;
    }
}

TEST_F(NavigationCommandsTest, CompositeMovesDoNothingWithoutLines) {
    navigation.lines.clear();
    for (auto move : {&NavigationCommands::top, &NavigationCommands::bottom,
                      &NavigationCommands::beginning, &NavigationCommands::end}) {
        (commands.*move)();
    }
    EXPECT_TRUE(speech.spoken().empty());
    // With no line to measure, the moves must give up before they set a position beside their
    // goal.
    EXPECT_EQ(navigation.lineIndex, -1);
    EXPECT_EQ(navigation.itemIndex, -1);
}

TEST_F(NavigationCommandsTest, ExitGivesTheKeysBackAndKeepsTheResult) {
    navigation.navigationActive = true;
    commands.exitNavigation();
    EXPECT_EQ(speech.spoken(), Strings{"Exit Orlo navigation."});
    EXPECT_FALSE(navigation.navigationActive);
    EXPECT_EQ(navigationKeys.calls, Strings{"unregister"});
    // The lines stay, so leaving navigation costs the user the keys and not the scan.
    EXPECT_EQ(navigation.lines.size(), 3u);
}

}  // namespace
}  // namespace orlo
