#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace orlo {

// One system-wide hot key; destroying it gives the combination back to other programs.
class HotKeyRegistration {
  public:
    virtual ~HotKeyRegistration() = default;
    HotKeyRegistration() = default;
    HotKeyRegistration(const HotKeyRegistration&) = delete;
    HotKeyRegistration& operator=(const HotKeyRegistration&) = delete;

    // The virtual key code (physical key) the registration was made with.
    virtual std::uint32_t key() const = 0;
    // The Carbon modifier mask the registration was made with.
    virtual std::uint32_t modifiers() const = 0;
    // Whether the combination reaches Orlo: false when another program holds it or the
    // keyboard has no such key.
    virtual bool held() const = 0;
};

// The system-wide hot-key facility: combinations of a virtual key code and a Carbon modifier
// mask that reach Orlo whichever window is active.
class HotKeys {
  public:
    virtual ~HotKeys() = default;
    HotKeys() = default;
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // Makes the combination a hot key whose key-down (not its repeats or its release) calls
    // onKeyDown on the main thread; a combination the system refuses is logged and never fires.
    virtual std::unique_ptr<HotKeyRegistration> registerHotKey(std::uint32_t key,
                                                               std::uint32_t modifiers,
                                                               std::function<void()> onKeyDown) = 0;
};

}  // namespace orlo
