/*
 * Drives the shortcuts window on a real X11 display with synthetic keys from xdotool and checks
 * what it reports, what an accessibility client reads and where the keyboard focus ends up. The
 * keys go to whatever window has the focus, so each test first waits until the shortcuts window is
 * active. The window reports through callbacks into a recorder; a test sends keys, pumps events
 * until the recorder's lists grow, and then compares them.
 */
#include "linux/qt_shortcuts/qt_shortcuts_window.hpp"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <fstream>
#include <iterator>

#include "desktop_test_support.hpp"
#include "linux/qt_dialogs/x11_active_window.hpp"
#include "linux/qt_shortcuts/shortcut_table.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;
using orlo::testing::pumpFor;
using orlo::testing::pumpUntil;
using orlo::testing::xdotool;

// The rows of the defaults file, as a first start shows them.
std::vector<ShortcutRow> defaultRows() {
    std::ifstream file(std::string(ORLO_SOURCE_DIR) + "/resources/Shortcuts.json");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<ShortcutRow> rows;
    // Kept in a variable so that it outlives the loop: a reference got from value() on a temporary
    // would dangle.
    const auto defaults = decodeShortcuts(text);
    for (const Shortcut& entry : defaults.value()) rows.push_back({entry.name, entry.keyName});
    return rows;
}

// Keeps what the window reports; a button press starts recording as Orlo would.
struct RecordingEvents final : ShortcutsWindowEvents {
    explicit RecordingEvents(QtShortcutsWindow& window) : window(window) {}
    void reassignRequested(std::size_t row) override {
        reassigned.push_back(row);
        // Switched on within the callback: by the time a test sees the new entry the window is
        // already recording, and the next key can be sent at once.
        window.setRecording(true);
    }
    void keyRecorded(const RecordedKeyEvent& event) override {
        recorded.push_back(event);
        // One key per recording; otherwise the Return of the next round would be recorded instead
        // of pressing the button.
        window.setRecording(false);
    }
    void unnamedKeyRecorded(const std::string& label) override {
        unnamed.push_back(label);
        window.setRecording(false);
    }
    void deleteRequested(std::size_t row) override { deleted.push_back(row); }
    void closed() override { ++closings; }

    QtShortcutsWindow& window;
    std::vector<std::size_t> reassigned;
    std::vector<RecordedKeyEvent> recorded;
    std::vector<std::string> unnamed;
    std::vector<std::size_t> deleted;
    int closings = 0;
};

struct QtShortcutsWindowTest : ::testing::Test {
    void SetUp() override {
        ORLO_REQUIRE_X11();
        window = std::make_unique<QtShortcutsWindow>();
        events = std::make_unique<RecordingEvents>(*window);
    }
    void TearDown() override {
        if (window && window->window()) window->window()->hide();
    }
    bool showAndWaitUntilActive() {
        window->show(defaultRows(), *events);
        // Activation comes from the window manager some time after show(); keys sent before it
        // would go to another window. False when the wait runs out.
        return pumpUntil([&] { return window->window()->isActiveWindow(); });
    }

    std::unique_ptr<QtShortcutsWindow> window;
    // Holds a reference to the window, so it is declared after it and destroyed first.
    std::unique_ptr<RecordingEvents> events;
};

TEST_F(QtShortcutsWindowTest,
       AScreenReaderReadsATableOfTheShortcutsWithButtonsNamedForTheirCommand) {
    ASSERT_TRUE(showAndWaitUntilActive());
    EXPECT_EQ(window->window()->size(), QSize(400, 300));
    const QStringList table =
        orlo::testing::runReader(ORLO_ACCESSIBLE_TABLE, {QCoreApplication::applicationName()});
    const std::string shown = table.join('\n').toStdString();
    // Five lines of heading (window, two sizes, two column headers) and one for each of the 20
    // rows: row 0 is table[5], row 19 is table[24]. Asserted, because the indexing below needs
    // them.
    ASSERT_GE(table.size(), 25) << shown;
    EXPECT_EQ(table[0], "window | Customize Shortcuts") << shown;
    EXPECT_EQ(table[1], "rows 20") << shown;
    EXPECT_EQ(table[2], "columns 2") << shown;
    EXPECT_EQ(table[3], "header | Name") << shown;
    EXPECT_EQ(table[4], "header | Hotkey") << shown;
    const auto rows = defaultRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const QString name = QString::fromStdString(rows[row].name);
        EXPECT_EQ(table[5 + static_cast<int>(row)], "table cell: " + name +
                                                        " | push button: " + name + ": " +
                                                        QString::fromStdString(rows[row].keyName));
    }
    // One row written out, as the loop's expectations come from the same file and decoder that
    // filled the window.
    EXPECT_TRUE(table.contains("table cell: OCR Window | push button: OCR Window: ⌃⌥⇧W")) << shown;
}

// Orca speaks the focused cell: the button of the first row when the window opens, then each
// cell the arrows reach, and a deleted row's place is taken by the next one.
TEST_F(QtShortcutsWindowTest, TheFocusedButtonIsAnnouncedAndFollowsTheArrows) {
    // Listening starts before the window is shown, or the announcement of its opening would be
    // missed.
    orlo::testing::Announcements announcements;
    ASSERT_TRUE(announcements.listening());
    ASSERT_TRUE(showAndWaitUntilActive());
    ASSERT_TRUE(xdotool("key Down"));
    ASSERT_TRUE(xdotool("key Left"));
    const QString opened = "focused | push button | Settings: ⌃⌥⇧S";
    const QString down = "focused | push button | OCR Window: ⌃⌥⇧W";
    const QString left = "focused | table cell | OCR Window";
    // Only the last announcement is awaited; the earlier ones must then be in the list too, and
    // their positions give the order.
    EXPECT_TRUE(pumpUntil([&] { return announcements.lines().contains(left); }, 5s))
        << announcements.lines().join('\n').toStdString();
    const QStringList heard = announcements.lines();
    EXPECT_TRUE(heard.contains("activate | frame | Customize Shortcuts"))
        << heard.join('\n').toStdString();
    EXPECT_LT(heard.indexOf(opened), heard.indexOf(down)) << heard.join('\n').toStdString();
    EXPECT_LT(heard.indexOf(down), heard.indexOf(left)) << heard.join('\n').toStdString();
}

// The next press after a button is the combination, whatever the key: the modifiers by their
// flags, the label as the key types at the Shift level.
TEST_F(QtShortcutsWindowTest, RecordingTakesTheNextPressWithItsModifiersAndLabel) {
    ASSERT_TRUE(showAndWaitUntilActive());
    constexpr std::uint64_t kControlAlt = kControlKeyFlag | kOptionKeyFlag;
    struct Case {
        const char* keys;
        RecordedKeyEvent recorded;
    };
    // The first two cases press the same key: code 12 both times, but "Q" with Shift and "q"
    // without. Escape and Tab are here because outside a recording they would close the window or
    // move the focus.
    const Case cases[] = {
        {"ctrl+alt+shift+q", {12, kControlAlt | kShiftKeyFlag, "Q"}},
        {"ctrl+alt+q", {12, kControlAlt, "q"}},
        {"Escape", {53, 0, "⎋"}},
        {"Tab", {48, 0, "⇥"}},
        {"super+F5", {0x60, kCommandKeyFlag, "F5"}},
        {"ctrl+alt+shift+Right", {0x7C, kControlAlt | kShiftKeyFlag, "→"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The lists keep growing over the rounds, so a new event shows as a larger count.
        const std::size_t presses = events->reassigned.size();
        const std::size_t recorded = events->recorded.size();
        ASSERT_TRUE(xdotool("key Return"));
        ASSERT_TRUE(pumpUntil([&] { return events->reassigned.size() > presses; }));
        // Still row 0: in the round after Tab this also shows that Tab did not move the focus.
        EXPECT_EQ(events->reassigned.back(), 0u);
        ASSERT_TRUE(xdotool(std::string("key ") + c.keys));
        ASSERT_TRUE(pumpUntil([&] { return events->recorded.size() > recorded; }));
        const RecordedKeyEvent& got = events->recorded.back();
        EXPECT_EQ(got.keyCode, c.recorded.keyCode);
        EXPECT_EQ(got.modifierFlags, c.recorded.modifierFlags);
        EXPECT_EQ(got.charactersIgnoringModifiers, c.recorded.charactersIgnoringModifiers);
    }
    const std::size_t presses = events->reassigned.size();
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_TRUE(pumpUntil([&] { return events->reassigned.size() > presses; }));
    ASSERT_TRUE(xdotool("key Print"));
    ASSERT_TRUE(pumpUntil([&] { return !events->unnamed.empty(); }));
    EXPECT_EQ(events->unnamed.back(), "Print");
    EXPECT_EQ(events->recorded.size(), std::size(cases));
    // The window stayed open through Escape and Tab, which were recorded instead.
    EXPECT_TRUE(window->shown());
}

// While recording, the keyboard is the window's even when another program has grabbed the
// combination, as Orlo's own hot keys would.
TEST_F(QtShortcutsWindowTest, ARecordingGetsACombinationAnotherClientHasGrabbed) {
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    constexpr std::uint8_t kXKeycodeQ = 24;
    const std::uint16_t controlAltShift =
        XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    // With owner_events 0 the X server reports the grabbed combination to the grabbing client
    // alone, so the window sees the press only if it holds the keyboard itself.
    xcb_grab_key(other, 0, root, controlAltShift, kXKeycodeQ, XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    // xcb only buffers requests; the grab has to reach the server before the keys do.
    xcb_flush(other);
    ASSERT_TRUE(showAndWaitUntilActive());
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_TRUE(pumpUntil([&] { return !events->reassigned.empty(); }));
    ASSERT_TRUE(xdotool("key ctrl+alt+shift+q"));
    EXPECT_TRUE(pumpUntil([&] { return !events->recorded.empty(); }));
    // Closing the connection releases the grab, which would otherwise take the combination from
    // later tests.
    xcb_disconnect(other);
}

TEST_F(QtShortcutsWindowTest, DeleteReportsTheSelectedRowAndRowsChangeInPlace) {
    ASSERT_TRUE(showAndWaitUntilActive());
    // The selection starts at row 0, so two steps down reach row 2.
    ASSERT_TRUE(xdotool("key Down Down Delete"));
    ASSERT_TRUE(pumpUntil([&] { return !events->deleted.empty(); }));
    EXPECT_EQ(events->deleted, std::vector<std::size_t>{2});

    auto rows = defaultRows();
    rows.erase(rows.begin() + 2);
    window->setRows(rows);
    // Taken once and used across the next setRows: the table has to stay the same object while its
    // rows change.
    ShortcutTable& table = *window->table();
    EXPECT_EQ(table.rowCount(), 19);
    // Row 2 stays current and now holds what was row 3.
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_EQ(table.buttonName(2), QString::fromStdString(rows[2].name + ": " + rows[2].keyName));
    // The last row deleted: the place moves up to the new last row.
    table.setCurrentCell(18, ShortcutTable::kHotkeyColumn);
    // From 19 rows to 18: row 18 is gone and row 17 is the last.
    rows.pop_back();
    window->setRows(rows);
    EXPECT_EQ(table.currentRow(), 17);
}

// Closing gives the keyboard back to the window the user came from.
TEST_F(QtShortcutsWindowTest, EscapeClosesTheWindowAndTheFocusReturnsWhereTheUserWas) {
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const xcb_window_t cameFrom = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, cameFrom, screen->root, 500, 100, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(other, cameFrom);
    xcb_flush(other);
    // Asked again on every round, as the window may not be mapped yet when the first request
    // arrives.
    ASSERT_TRUE(pumpUntil([&] {
        xdotool("windowactivate " + std::to_string(cameFrom));
        return X11ActiveWindow::current() == cameFrom;
    }));

    ASSERT_TRUE(showAndWaitUntilActive());
    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(pumpUntil([&] { return events->closings == 1; }));
    EXPECT_FALSE(window->shown());
    EXPECT_TRUE(pumpUntil([&] { return X11ActiveWindow::current() == cameFrom; }));

    // Kept: the same window again, with its place.
    QWidget* first = window->window();
    ASSERT_TRUE(showAndWaitUntilActive());
    EXPECT_EQ(window->window(), first);
    // Last, because it destroys the window the focus returns to.
    xcb_disconnect(other);
}

}  // namespace
}  // namespace orlo::linux_backend
