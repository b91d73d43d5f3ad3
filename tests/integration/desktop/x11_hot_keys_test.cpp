/*
 * Registers global hot keys on a real X server and checks when their actions run, with xdotool
 * pressing the keys. A second X client plays the rival program: it takes a combination beforehand
 * to force a refusal, or tries to take it afterwards to find out whether the grab is still there.
 * A registration object owns its share of the grab, so resetting it is how the tests give a key
 * back. Key events arrive through Qt's event loop, so every press is followed by pumping. The last
 * test compares the key code table with the server's keymap.
 */
#include "linux/x11_hotkeys/x11_hot_keys.hpp"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/shortcuts/shortcut.hpp"
#include "desktop_test_support.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/qt/qt_main_thread.hpp"
#include "linux/x11_hotkeys/mac_key_codes.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;
using orlo::testing::pumpFor;
using orlo::testing::pumpUntil;
using orlo::testing::xdotool;

constexpr std::uint32_t kMacL = 0x25, kMacK = 0x28, kMacJ = 0x26;
// As a number this is the 6656 in the log message below, just as kMacK, 0x28, appears there as key
// code 40.
constexpr std::uint32_t kControlOptionShift = kControlKey | kOptionKey | kShiftKey;

// A second X client, as another program holding keys would be.
struct OtherClient {
    OtherClient() : connection(xcb_connect(nullptr, nullptr)) {
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    // The server drops a client's grabs when its connection closes, so a combination taken here is
    // free again once the object is gone.
    ~OtherClient() { xcb_disconnect(connection); }
    // True when the grab succeeded, false on BadAccess.
    bool grab(std::uint32_t macKey, std::uint32_t carbon) {
        // The key must have an X keycode, as the result is used without a check. The grab covers
        // exactly these modifiers, without Num Lock or Caps Lock.
        auto cookie = xcb_grab_key_checked(connection, 0, root, xModifiersForCarbon(carbon),
                                           *xKeycodeForMacKey(macKey), XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict, so when this returns true the grab is already in force.
        xcb_generic_error_t* error = xcb_request_check(connection, cookie);
        const bool ok = error == nullptr;
        std::free(error);
        return ok;
    }
    xcb_connection_t* connection;
    xcb_window_t root;
};

struct X11HotKeysTest : ::testing::Test {
    void SetUp() override {
        ORLO_REQUIRE_X11();
        mainThread = std::make_unique<QtMainThread>(*QCoreApplication::instance());
        hotKeys = X11HotKeys::forApplication(logger, *mainThread);
        ASSERT_TRUE(hotKeys);
    }
    std::function<void()> counting(int& counter) {
        return [&counter] { ++counter; };
    }

    // Members are destroyed from the last to the first, so hotKeys goes before the main thread and
    // the logger it was made with.
    fakes::RecordingLogger logger;
    std::unique_ptr<QtMainThread> mainThread;
    std::unique_ptr<X11HotKeys> hotKeys;
};

TEST_F(X11HotKeysTest, PressCallsTheActionOnceAlsoWithNumLockOrCapsLockOn) {
    int presses = 0;
    // The action keeps a reference to the counter, so the counter is declared first and outlives
    // the registration.
    auto registration = hotKeys->registerHotKey(kMacL, kControlOptionShift, counting(presses));
    EXPECT_EQ(registration->key(), kMacL);
    EXPECT_EQ(registration->modifiers(), kControlOptionShift);

    ASSERT_TRUE(xdotool("key ctrl+alt+shift+l"));
    EXPECT_TRUE(pumpUntil([&] { return presses == 1; }));
    ASSERT_TRUE(xdotool("key ctrl+shift+l"));  // another combination of the same key
    pumpFor(300ms);
    EXPECT_EQ(presses, 1);

    // To X, a lock that is on is one more modifier, and a grab matches its modifiers exactly, so
    // the plain combination alone would miss these presses. Each lock key is pressed a second time
    // to switch it off again. One press before and one for each lock make three.
    for (const char* lockKey : {"Num_Lock", "Caps_Lock"}) {
        ASSERT_TRUE(xdotool(std::string("key ") + lockKey));
        ASSERT_TRUE(xdotool("key ctrl+alt+shift+l"));
        ASSERT_TRUE(xdotool(std::string("key ") + lockKey));
    }
    EXPECT_TRUE(pumpUntil([&] { return presses == 3; }));
    pumpFor(200ms);
    EXPECT_EQ(presses, 3);
}

TEST_F(X11HotKeysTest, AKeyAnotherProgramHoldsIsLoggedAndStaysWithIt) {
    OtherClient other;
    // The rival must take the key first, as the server refuses whichever client comes second.
    ASSERT_TRUE(other.grab(kMacK, kControlOptionShift));
    int presses = 0;
    auto registration = hotKeys->registerHotKey(kMacK, kControlOptionShift, counting(presses));
    EXPECT_TRUE(logger.contains(
        "Another program holds the hot key key code 40 with modifiers 6656; it stays with that "
        "program."));
    // A refused registration is still an object, never null; held() tells the difference.
    EXPECT_FALSE(registration->held());
    // A second registration of the combination shares the refusal.
    EXPECT_FALSE(hotKeys->registerHotKey(kMacK, kControlOptionShift, nullptr)->held());
    // The refusal concerns that one combination only. The registration is a temporary that ends
    // with the statement, so its empty action is not called.
    EXPECT_TRUE(hotKeys->registerHotKey(kMacL, kControlOptionShift, nullptr)->held());
    ASSERT_TRUE(xdotool("key ctrl+alt+shift+k"));
    pumpFor(300ms);
    EXPECT_EQ(presses, 0);
}

TEST_F(X11HotKeysTest, ReleasingTheRegistrationGivesTheKeyBack) {
    int presses = 0;
    auto first = hotKeys->registerHotKey(kMacJ, kControlOptionShift, counting(presses));
    auto second = hotKeys->registerHotKey(kMacJ, kControlOptionShift, counting(presses));
    {
        // The block closes the probing client before the keys are pressed.
        OtherClient other;
        EXPECT_FALSE(other.grab(kMacJ, kControlOptionShift));
    }
    // The second registration of the combination keeps the grab alive.
    first.reset();
    ASSERT_TRUE(xdotool("key ctrl+alt+shift+j"));
    // Both registrations count into the same variable, so exactly one press shows that the
    // released one is no longer called.
    EXPECT_TRUE(pumpUntil([&] { return presses == 1; }));

    second.reset();
    ASSERT_TRUE(xdotool("key ctrl+alt+shift+j"));
    pumpFor(300ms);
    EXPECT_EQ(presses, 1);
    OtherClient other;
    // No action running could also mean that the key is still grabbed but ignored; only a grab by
    // another client proves that the server has it back.
    EXPECT_TRUE(other.grab(kMacJ, kControlOptionShift));
}

TEST_F(X11HotKeysTest, AnActionMayReleaseItsOwnRegistration) {
    int presses = 0;
    std::unique_ptr<HotKeyRegistration> registration;
    // The action destroys the registration that holds it while it is still running, so the hot
    // keys must not touch either of them after the call.
    registration = hotKeys->registerHotKey(kMacL, kControlOptionShift, [&] {
        ++presses;
        registration.reset();
    });
    ASSERT_TRUE(xdotool("key ctrl+alt+shift+l"));
    EXPECT_TRUE(pumpUntil([&] { return presses == 1 && !registration; }));
    OtherClient other;
    EXPECT_TRUE(other.grab(kMacL, kControlOptionShift));
}

// Exit Navigation drops the navigation keys, itself included, while its key is still down;
// the release then reaches the focused window instead of Orlo.
TEST_F(X11HotKeysTest, AKeyWhoseActionDropsItsGrabFiresAgainOnceGrabbedAnew) {
    int presses = 0;
    std::unique_ptr<HotKeyRegistration> registration;
    // Each registration gets its own copy of this action, so it can be used again after a round
    // has destroyed the previous one.
    auto selfReleasing = [&] {
        ++presses;
        registration.reset();
    };
    registration = hotKeys->registerHotKey(kMacL, kControlOptionShift, selfReleasing);
    // The grab is gone before the key goes up, so the release may never be seen. If the key were
    // still remembered as held, the next press would pass for auto-repeat and the count would stay
    // at 1 in round 2.
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(xdotool("keydown ctrl+alt+shift+l"));
        EXPECT_TRUE(pumpUntil([&] { return presses == round && !registration; })) << round;
        ASSERT_TRUE(xdotool("keyup l keyup ctrl+alt+shift"));
        // Lets the release pass before the key is grabbed anew.
        pumpFor(100ms);
        registration = hotKeys->registerHotKey(kMacL, kControlOptionShift, selfReleasing);
    }
    EXPECT_EQ(presses, 3);
}

// Counts the presses of one key that reach the root window, whoever handles them.
struct RootKeyPresses final : QAbstractNativeEventFilter {
    explicit RootKeyPresses(std::uint8_t keycode) : keycode(keycode) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    // The application keeps a plain pointer to the filter, so it must be taken out before the
    // object is gone.
    ~RootKeyPresses() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The type is compared first, because the message may be read as an xcb event only when Qt
        // says it is one. For a key press, detail is the keycode.
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == keycode)
            ++count;
        // False passes the event on, so counting doesn't keep it from the hot keys.
        return false;
    }
    std::uint8_t keycode;
    int count = 0;
};

TEST_F(X11HotKeysTest, HoldingTheKeyFiresOnceEveryTimeItIsPressed) {
    int presses = 0;
    auto registration = hotKeys->registerHotKey(kMacK, kControlOptionShift, counting(presses));
    RootKeyPresses seen(*xKeycodeForMacKey(kMacK));
    // The second round shows that a real release makes the key ready again, where the repeats
    // during the hold did not.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(xdotool("keydown ctrl+alt+shift+k"));
        // Long enough for the server's auto-repeat to start (660 ms by default).
        pumpFor(1200ms);
        ASSERT_TRUE(xdotool("keyup k keyup ctrl+alt+shift"));
        pumpFor(100ms);
        EXPECT_EQ(presses, round);
    }
    // Without auto-repeat the two rounds would give only 2 presses here, and the test would pass
    // without having held anything.
    EXPECT_GT(seen.count, 4) << "the server repeated no key, so holding was not tried";
}

// Keys that record the modifiers of each press of A, as the focused program sees them.
struct KeyWatch final : QWidget {
    void keyPressEvent(QKeyEvent* event) override {
        // Presses of the modifier keys themselves arrive here too and are left out, so the first
        // entry belongs to the A typed after the hot key.
        if (event->key() == Qt::Key_A) modifiers.push_back(event->modifiers());
    }
    std::vector<Qt::KeyboardModifiers> modifiers;
};

// People let go of the modifiers before the key as often as after it: either way the focused
// program types without them afterwards. (XInput2 grabs of the physical keyboard, which would
// spare the focused window the focus change of a core grab, fail this: the modifiers let go
// while the keyboard floats off its master stay down for every window.)
TEST_F(X11HotKeysTest, ModifiersLetGoBeforeTheKeyAreUpForTheFocusedProgram) {
    KeyWatch window;
    window.setWindowTitle("Orlo Key Watch");
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }));
    // The typed A goes to whichever window has the focus, so the window must be active before
    // anything is pressed.
    ASSERT_TRUE(xdotool("windowactivate --sync " + std::to_string(window.winId())));
    ASSERT_TRUE(pumpUntil([&] { return window.isActiveWindow(); }));
    int presses = 0;
    auto registration = hotKeys->registerHotKey(kMacL, kControlOptionShift, counting(presses));
    // One xdotool call keeps the order: the three modifiers go up while L is still down, and L
    // follows last.
    ASSERT_TRUE(xdotool("keydown ctrl+alt+shift+l keyup ctrl keyup alt keyup shift keyup l"));
    EXPECT_TRUE(pumpUntil([&] { return presses == 1; }));
    ASSERT_TRUE(xdotool("key a"));
    ASSERT_TRUE(pumpUntil([&] { return !window.modifiers.empty(); }));
    EXPECT_EQ(window.modifiers.front(), Qt::NoModifier);
}

TEST_F(X11HotKeysTest, AKeyCodeWithoutAnXKeyIsLoggedAndNotGrabbed) {
    // 0x3F is the 63 of the log message. The caller still gets a registration that knows its key,
    // though nothing is grabbed.
    auto registration = hotKeys->registerHotKey(0x3F, 0, [] {});  // the Fn key
    EXPECT_EQ(registration->key(), 0x3Fu);
    EXPECT_TRUE(logger.contains(
        "No X key for key code 63 with modifiers 0; the hot key is not registered."));
}

// The table is checked against the server's own keymap (a US layout under Xvfb).
TEST(MacKeyCodesOnX11, LettersDigitsAndNamedKeysSitWhereTheServerHasThem) {
    ORLO_REQUIRE_X11();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11);
    // Allocated by xcb and released through its own function when the test ends, also when an
    // assertion leaves early.
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(x11->connection()), &xcb_key_symbols_free);
    struct Case {
        std::uint32_t mac;
        xcb_keysym_t keysym;
    };
    // For Latin characters the keysym equals the character code, so they are written as
    // characters. Keys without a character use the codes from 0xff00 up: 0x24 goes with 0xff0d,
    // which is Return.
    const Case cases[] = {
        {0x00, 'a'},    {0x0B, 'b'},    {0x08, 'c'},    {0x02, 'd'},    {0x0E, 'e'},
        {0x03, 'f'},    {0x05, 'g'},    {0x04, 'h'},    {0x22, 'i'},    {0x26, 'j'},
        {0x28, 'k'},    {0x25, 'l'},    {0x2E, 'm'},    {0x2D, 'n'},    {0x1F, 'o'},
        {0x23, 'p'},    {0x0C, 'q'},    {0x0F, 'r'},    {0x01, 's'},    {0x11, 't'},
        {0x20, 'u'},    {0x09, 'v'},    {0x0D, 'w'},    {0x07, 'x'},    {0x10, 'y'},
        {0x06, 'z'},    {0x1D, '0'},    {0x12, '1'},    {0x13, '2'},    {0x14, '3'},
        {0x15, '4'},    {0x17, '5'},    {0x16, '6'},    {0x1A, '7'},    {0x1C, '8'},
        {0x19, '9'},    {0x2F, '.'},    {0x2B, ','},    {0x2C, '/'},    {0x29, ';'},
        {0x27, '\''},   {0x21, '['},    {0x1E, ']'},    {0x2A, '\\'},   {0x32, '`'},
        {0x1B, '-'},    {0x18, '='},    {0x31, ' '},    {0x24, 0xff0d}, {0x30, 0xff09},
        {0x33, 0xff08}, {0x35, 0xff1b}, {0x75, 0xffff}, {0x73, 0xff50}, {0x77, 0xff57},
        {0x74, 0xff55}, {0x79, 0xff56}, {0x7B, 0xff51}, {0x7E, 0xff52}, {0x7C, 0xff53},
        {0x7D, 0xff54}, {0x7A, 0xffbe}, {0x78, 0xffbf}, {0x63, 0xffc0}, {0x6F, 0xffc9},
        {0x4C, 0xff8d}, {0x45, 0xffab}, {0x4E, 0xffad}, {0x43, 0xffaa}, {0x4B, 0xffaf},
        {0x52, 0xff9e}, {0x5C, 0xff9a},
    };
    for (const auto& c : cases) {
        const auto keycode = xKeycodeForMacKey(c.mac);
        ASSERT_TRUE(keycode) << c.mac;
        // Column 0 is the key without Shift, hence the lowercase letters and the unshifted signs
        // in the table.
        EXPECT_EQ(xcb_key_symbols_get_keysym(symbols.get(), *keycode, 0), c.keysym) << c.mac;
        // The way back must give the same code, so no two entries can share an X keycode: one of
        // them would come back as the other.
        EXPECT_EQ(macKeyForXKeycode(*keycode), c.mac);
    }
}

}  // namespace
}  // namespace orlo::linux_backend
