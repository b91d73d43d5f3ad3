#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/support/logger.hpp"
#include "linux/atspi_keys/atspi_keystroke_listener.hpp"
#include "linux/atspi_keys/key_passing_applications.hpp"
#include "linux/x11_hotkeys/x11_hot_keys.hpp"
#include "platform/hot_keys.hpp"
#include "platform/main_thread.hpp"

namespace orlo::linux_backend {

class SessionBus;

// Hot keys that leave the focus where it is. An X key grab moves the focus away from the
// active window and back at every press, and GTK applications then make the screen reader
// announce the whole window again. So while the active window belongs to an application that
// passes its keys to the accessibility registry, the keys are taken there, as the screen
// reader takes its own; for any other window, or without the registry, they are grabbed.
class FocusKeepingHotKeys final : public HotKeys, private QAbstractNativeEventFilter {
  public:
    // The hot keys of the running Qt application, or nothing when it does not run on X11.
    static std::unique_ptr<FocusKeepingHotKeys> forApplication(SessionBus& session, Logger& logger,
                                                               MainThread& mainThread);
    ~FocusKeepingHotKeys() override;

    std::unique_ptr<HotKeyRegistration> registerHotKey(std::uint32_t key, std::uint32_t modifiers,
                                                       std::function<void()> onKeyDown) override;

    // Whether the keys are grabbed for the active window right now (for tests and the log).
    bool grabbing() const { return grabbing_; }

  private:
    class Registration;

    FocusKeepingHotKeys(xcb_connection_t* connection, xcb_window_t root,
                        std::unique_ptr<X11HotKeys> grabs, Logger& logger, MainThread& mainThread);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void followActiveWindow();
    void classifyActiveWindow(bool lookAgain);
    void setGrabbing(bool grabbing);
    void listenForAll();
    void pressed(KeyCombination combination);
    void release(Registration* registration);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::unique_ptr<X11HotKeys> grabs_;
    Logger& logger_;
    MainThread& mainThread_;
    std::uint16_t numLockMask_;
    xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
    xcb_atom_t processAtom_ = XCB_ATOM_NONE;
    std::unique_ptr<AtspiKeystrokeListener> listener_;
    std::unique_ptr<KeyPassingApplications> applications_;
    std::vector<Registration*> registrations_;  // oldest first: the oldest of a combination fires
    bool grabbing_ = true;
    bool listenerUpdatePending_ = false;
    std::optional<xcb_window_t> activeWindow_;  // as last seen; none before the first look
    std::unique_ptr<Timer> lookAgain_;
    // Presses posted by the listener's thread find this gone once the hot keys are.
    std::shared_ptr<FocusKeepingHotKeys*> self_ = std::make_shared<FocusKeepingHotKeys*>(this);
};

}  // namespace orlo::linux_backend
