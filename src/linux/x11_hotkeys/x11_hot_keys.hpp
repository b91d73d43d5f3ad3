#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/support/logger.hpp"
#include "platform/hot_keys.hpp"
#include "platform/main_thread.hpp"

namespace orlo::linux_backend {

// System-wide hot keys on X11: passive key grabs on the root window through Qt's own xcb
// connection, key presses read in a native event filter on the main thread. Registrations
// that outlive it release nothing (its destruction already ungrabbed every key).
class X11HotKeys final : public HotKeys, private QAbstractNativeEventFilter {
  public:
    // The hot keys of the running Qt application, or nothing when it does not run on X11.
    static std::unique_ptr<X11HotKeys> forApplication(Logger& logger, MainThread& mainThread);

    X11HotKeys(xcb_connection_t* connection, xcb_window_t root, Logger& logger,
               MainThread& mainThread);
    ~X11HotKeys() override;

    std::unique_ptr<HotKeyRegistration> registerHotKey(std::uint32_t key, std::uint32_t modifiers,
                                                       std::function<void()> onKeyDown) override;

    // The modifier bit NumLock sets on this keyboard.
    std::uint16_t numLockMask() const { return numLockMask_; }

  private:
    class Registration;
    struct Combination {
        std::uint8_t keycode;
        std::uint16_t modifiers;  // X modifier bits
        auto operator<=>(const Combination&) const = default;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool grab(Combination combination);
    void ungrab(Combination combination);
    void forgetHeld(std::uint8_t keycode);
    void release(Registration* registration);
    std::vector<std::uint16_t> lockVariants() const;

    xcb_connection_t* connection_;
    xcb_window_t root_;
    Logger& logger_;
    MainThread& mainThread_;
    std::uint16_t numLockMask_;
    std::vector<Registration*> registrations_;  // oldest first: the oldest of a combination fires
    std::map<Combination, int> grabCounts_;
    std::map<Combination, bool> refused_;  // per grabbed combination: another client holds it
    // Per key, for as long as one of its combinations stays grabbed: auto-repeat tells itself
    // apart from a new press by these.
    std::map<std::uint8_t, xcb_timestamp_t> lastRelease_;
    std::map<std::uint8_t, bool> down_;
};

}  // namespace orlo::linux_backend
