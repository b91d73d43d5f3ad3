#pragma once

#include "core/ai/image_describer.hpp"
#include "core/feedback/speech_output.hpp"
#include "core/feedback/tone_player.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/settings/settings.hpp"
#include "core/shortcuts/navigation_keys.hpp"
#include "core/support/geometry.hpp"
#include "core/support/logger.hpp"
#include "platform/pointer.hpp"

namespace orlo {

// What the navigation commands work with.
struct NavigationServices {
    NavigationState& navigation;
    Settings& settings;
    Logger& logger;
    SpeechOutput& speech;
    TonePlayer& tones;
    Pointer& pointer;
    ImageDescriber& describer;
    NavigationKeys& navigationKeys;
};

inline constexpr const char* kExitNavigationSpeech = "Exit Orlo navigation.";

// The commands that walk the current result by item, line and character, tell where an
// item lies and hand a text-less box to the AI. They never wrap: at an edge they speak the
// same thing again. Main thread only.
class NavigationCommands {
  public:
    explicit NavigationCommands(NavigationServices services) : s_(services) {}

    void nextItem();           // "Right"
    void previousItem();       // "Left"
    void nextLine();           // "Down"
    void previousLine();       // "Up"
    void nextCharacter();      // "Next Character"
    void previousCharacter();  // "Previous Character"
    void reportLocation();     // "Report Location"
    void identifyObject();     // "Identify Object"
    // The composite moves: each sets the position next to its goal and steps onto it, so it
    // is spoken like any move. They do nothing on an empty result.
    void top();        // "Top": the first line
    void bottom();     // "Bottom": the last line
    void beginning();  // "Beginning": the first item of the line
    void end();        // "End": the last item of the line
    // "Exit Navigation": gives the navigation keys back; the result stays for saving.
    void exitNavigation();

    // Brings lineIndex, then itemIndex, into the range of the lines; characterIndex is left
    // alone. Only for a non-empty result.
    void clampPosition();
    // The screen point (origin top left) of the centre of a normalised box (origin lower
    // left), logging the steps and sounding the positional tone when that is on.
    Point pointForBox(const Rect& box);

  private:
    void moveItem(int step);
    void moveLine(int step);
    void moveCharacter(int step);
    void logPosition();
    const Observation& currentItem() const;

    NavigationServices s_;
};

}  // namespace orlo
