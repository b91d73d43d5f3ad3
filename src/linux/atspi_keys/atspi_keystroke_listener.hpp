#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/support/logger.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace orlo::linux_backend {

class SessionBus;

// A physical key and the X modifier bits (Shift, Control, Mod1, Mod4) held with it.
struct KeyCombination {
    std::uint8_t keycode = 0;
    std::uint16_t modifiers = 0;
    auto operator<=>(const KeyCombination&) const = default;
};

// Takes key combinations the way screen readers do: a keystroke listener on the accessibility
// bus, which toolkits ask before they handle a key. The key never leaves the focused window,
// so no focus change tells the screen reader to announce it again; applications that do not
// pass keys on never report them. The listener answers on its own thread, so a busy main
// thread never holds up typing anywhere on the desktop.
class AtspiKeystrokeListener {
  public:
    // Called on the listener's thread for the first press of a taken combination (not for
    // its repeats).
    using OnPress = std::function<void(KeyCombination)>;

    // Null, with the reason logged, when there is no accessibility bus or registry.
    static std::unique_ptr<AtspiKeystrokeListener> start(SessionBus& session, Logger& logger,
                                                         OnPress onPress);
    ~AtspiKeystrokeListener();
    AtspiKeystrokeListener(const AtspiKeystrokeListener&) = delete;
    AtspiKeystrokeListener& operator=(const AtspiKeystrokeListener&) = delete;

    // The combinations to take from now on, each also with CapsLock and NumLock on; replaces
    // the previous set. numLockMask: the modifier bit NumLock sets on this keyboard.
    void listenFor(const std::set<KeyCombination>& combinations, std::uint16_t numLockMask);

    // The bus connection, for questions to the registry.
    GDBusConnection* connection() const { return connection_; }

    // Answers one key event from the registry; public for the bus's C callback.
    bool keyEvent(bool press, std::uint8_t keycode, std::uint16_t modifiers,
                  std::uint32_t timestamp);

  private:
    struct Registration {
        std::uint32_t mask;
        std::vector<std::uint8_t> keycodes;
        bool presses;
        bool operator==(const Registration&) const = default;
    };

    AtspiKeystrokeListener(Logger& logger, OnPress onPress);
    bool run(const std::string& address, std::string* whyNot);
    void registerAll(const std::vector<Registration>& registrations);
    void deregisterAll();

    Logger& logger_;
    OnPress onPress_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    unsigned objectId_ = 0;
    std::thread thread_;
    std::vector<Registration> registered_;  // main thread

    // Shared with the listener's thread.
    std::mutex mutex_;
    std::set<KeyCombination> combinations_;
    // Keys whose press was taken, with the press's time: their repeats and release are taken
    // too. A release that never came (the focus moved on) is forgotten after a second.
    std::map<std::uint8_t, std::uint32_t> down_;
};

}  // namespace orlo::linux_backend
