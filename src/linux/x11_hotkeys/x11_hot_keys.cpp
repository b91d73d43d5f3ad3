#include "linux/x11_hotkeys/x11_hot_keys.hpp"

#include "linux/x11/x11_connection.hpp"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "linux/x11_hotkeys/mac_key_codes.hpp"

namespace orlo::linux_backend {
namespace {

constexpr std::uint16_t kCombinationMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr std::uint32_t kNumLockKeysym = 0xff7f;  // XK_Num_Lock

// The modifier bit NumLock sets; Mod2 on every common keymap, but the keymap decides.
std::uint16_t findNumLockMask(xcb_connection_t* connection) {
    constexpr std::uint16_t kUsual = XCB_MOD_MASK_2;
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    if (!symbols) return kUsual;
    XcbReply<xcb_keycode_t> numLockCodes(
        xcb_key_symbols_get_keycode(symbols.get(), kNumLockKeysym));
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!numLockCodes || !mapping) return kUsual;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code == XCB_NO_SYMBOL) continue;
            for (const xcb_keycode_t* n = numLockCodes.get(); *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code) return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return kUsual;
}

std::string describe(std::uint32_t key, std::uint32_t modifiers) {
    return "key code " + std::to_string(key) + " with modifiers " + std::to_string(modifiers);
}

}  // namespace

// One hot key handed out; releases its grab when destroyed.
class X11HotKeys::Registration final : public HotKeyRegistration {
  public:
    Registration(X11HotKeys* owner, std::uint32_t key, std::uint32_t modifiers,
                 std::optional<Combination> combination, std::function<void()> onKeyDown)
        : owner_(owner),
          key_(key),
          modifiers_(modifiers),
          combination_(combination),
          onKeyDown_(std::make_shared<const std::function<void()>>(std::move(onKeyDown))) {}
    ~Registration() override {
        if (owner_) owner_->release(this);
    }

    std::uint32_t key() const override { return key_; }
    std::uint32_t modifiers() const override { return modifiers_; }
    bool held() const override { return held_; }

    X11HotKeys* owner_;  // null once the facility is gone
    const std::uint32_t key_;
    const std::uint32_t modifiers_;
    const std::optional<Combination> combination_;  // nothing: no such key on this keyboard
    bool held_ = false;
    // Shared with the queued call, which may run after this registration is gone.
    const std::shared_ptr<const std::function<void()>> onKeyDown_;
};

std::unique_ptr<X11HotKeys> X11HotKeys::forApplication(Logger& logger, MainThread& mainThread) {
    auto* application =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!application || !application->connection()) return nullptr;
    xcb_connection_t* connection = application->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return nullptr;
    return std::make_unique<X11HotKeys>(connection, screen->root, logger, mainThread);
}

X11HotKeys::X11HotKeys(xcb_connection_t* connection, xcb_window_t root, Logger& logger,
                       MainThread& mainThread)
    : connection_(connection),
      root_(root),
      logger_(logger),
      mainThread_(mainThread),
      numLockMask_(findNumLockMask(connection)) {
    if (auto* application = QCoreApplication::instance())
        application->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys() {
    if (auto* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    for (auto* registration : registrations_) registration->owner_ = nullptr;
    for (const auto& [combination, count] : grabCounts_) ungrab(combination);
    xcb_flush(connection_);
}

std::vector<std::uint16_t> X11HotKeys::lockVariants() const {
    // A passive grab matches the exact modifier state, so NumLock and CapsLock being on would
    // otherwise hide the hot key.
    const std::uint16_t lock = XCB_MOD_MASK_LOCK;
    return {0, lock, numLockMask_, static_cast<std::uint16_t>(lock | numLockMask_)};
}

std::unique_ptr<HotKeyRegistration> X11HotKeys::registerHotKey(std::uint32_t key,
                                                               std::uint32_t modifiers,
                                                               std::function<void()> onKeyDown) {
    std::optional<Combination> combination;
    if (const auto keycode = xKeycodeForMacKey(key)) {
        combination = Combination{*keycode, xModifiersForCarbon(modifiers)};
    } else {
        logger_.log("No X key for " + describe(key, modifiers) +
                    "; the hot key is not registered.");
    }
    auto registration =
        std::make_unique<Registration>(this, key, modifiers, combination, std::move(onKeyDown));
    if (combination) {
        // A second registration of a combination shares the first one's grab and its fate.
        if (grabCounts_[*combination]++ == 0) {
            refused_[*combination] = !grab(*combination);
            if (refused_[*combination]) {
                logger_.log("Another program holds the hot key " + describe(key, modifiers) +
                            "; it stays with that program.");
            }
        }
        registration->held_ = !refused_[*combination];
    }
    registrations_.push_back(registration.get());
    return registration;
}

bool X11HotKeys::grab(Combination combination) {
    forgetHeld(combination.keycode);
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto variant : lockVariants()) {
        cookies.push_back(
            xcb_grab_key_checked(connection_, /*owner_events=*/0, root_,
                                 static_cast<std::uint16_t>(combination.modifiers | variant),
                                 combination.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool held = true;
    for (const auto cookie : cookies) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        if (error && error->error_code == XCB_ACCESS) held = false;
    }
    return held;
}

void X11HotKeys::ungrab(Combination combination) {
    // A key whose grab goes while it is down sends its release to the focused window, so
    // its state here would stay "down" and swallow the next press once grabbed again.
    forgetHeld(combination.keycode);
    for (const auto variant : lockVariants()) {
        xcb_ungrab_key(connection_, combination.keycode, root_,
                       static_cast<std::uint16_t>(combination.modifiers | variant));
    }
}

void X11HotKeys::forgetHeld(std::uint8_t keycode) {
    down_.erase(keycode);
    lastRelease_.erase(keycode);
}

void X11HotKeys::release(Registration* registration) {
    std::erase(registrations_, registration);
    if (!registration->combination_) return;
    const auto found = grabCounts_.find(*registration->combination_);
    if (found == grabCounts_.end() || --found->second > 0) return;
    grabCounts_.erase(found);
    refused_.erase(*registration->combination_);
    ungrab(*registration->combination_);
    xcb_flush(connection_);
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (type == XCB_KEY_RELEASE) {
        // Modifiers may go up before the key, so a release counts by its key alone.
        const bool ours =
            std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration* r) {
                return r->combination_ && r->combination_->keycode == key->detail;
            });
        if (!ours) return false;
        lastRelease_[key->detail] = key->time;
        down_[key->detail] = false;
        // A menu the key popped up takes the keyboard, and with it the key's release: the
        // press still ended, or the next one would pass for a repeat. The menu gets it too.
        return key->event == root_;
    }
    if (key->event != root_) return false;
    const Combination combination{key->detail,
                                  static_cast<std::uint16_t>(key->state & kCombinationMask)};
    const auto registration =
        std::find_if(registrations_.begin(), registrations_.end(),
                     [&](const Registration* r) { return r->combination_ == combination; });
    if (registration == registrations_.end()) return false;
    // Holding the key repeats it: either as presses without releases, or as a release and a
    // press with the same time stamp. Only the first press counts.
    const auto released = lastRelease_.find(key->detail);
    const bool repeat =
        down_[key->detail] || (released != lastRelease_.end() && released->second == key->time);
    down_[key->detail] = true;
    if (repeat) return true;
    // Queued rather than called here: the action may open a modal dialog or release hot keys.
    mainThread_.post([action = (*registration)->onKeyDown_] {
        if (*action) (*action)();
    });
    return true;
}

}  // namespace orlo::linux_backend
