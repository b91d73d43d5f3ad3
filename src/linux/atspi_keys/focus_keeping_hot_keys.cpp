#include "linux/atspi_keys/focus_keeping_hot_keys.hpp"

#include "linux/x11/x11_connection.hpp"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

#include "linux/x11_hotkeys/mac_key_codes.hpp"

namespace orlo::linux_backend {
namespace {

constexpr std::chrono::milliseconds kLookAgainAfter{1500};

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::uint32_t> cardinalProperty(xcb_connection_t* connection, xcb_window_t window,
                                              xcb_atom_t property, xcb_atom_t type) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

// One hot key handed out: its combination, and its grab while the keys are grabbed.
class FocusKeepingHotKeys::Registration final : public HotKeyRegistration {
  public:
    Registration(FocusKeepingHotKeys* owner, std::uint32_t key, std::uint32_t modifiers,
                 std::optional<KeyCombination> combination, std::function<void()> onKeyDown)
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

    void grab(X11HotKeys& grabs) {
        grab_ = grabs.registerHotKey(key_, modifiers_, [action = onKeyDown_] {
            if (*action) (*action)();
        });
        held_ = grab_->held();
    }

    FocusKeepingHotKeys* owner_;  // null once the facility is gone
    const std::uint32_t key_;
    const std::uint32_t modifiers_;
    const std::optional<KeyCombination> combination_;  // nothing: no such key on this keyboard
    // Shared with queued calls, which may run after this registration is gone.
    const std::shared_ptr<const std::function<void()>> onKeyDown_;
    std::unique_ptr<HotKeyRegistration> grab_;
    // Whether the last grab succeeded: a combination another program holds never reaches
    // the focused window either, so the listener would not get it.
    bool held_ = false;
};

std::unique_ptr<FocusKeepingHotKeys> FocusKeepingHotKeys::forApplication(SessionBus& session,
                                                                         Logger& logger,
                                                                         MainThread& mainThread) {
    auto* application =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!application || !application->connection()) return nullptr;
    xcb_connection_t* connection = application->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    auto grabs = X11HotKeys::forApplication(logger, mainThread);
    if (!screen || !grabs) return nullptr;
    std::unique_ptr<FocusKeepingHotKeys> hotKeys(
        new FocusKeepingHotKeys(connection, screen->root, std::move(grabs), logger, mainThread));
    hotKeys->listener_ = AtspiKeystrokeListener::start(
        session, logger,
        [&mainThread,
         self = std::weak_ptr<FocusKeepingHotKeys*>(hotKeys->self_)](KeyCombination combination) {
            mainThread.post([self, combination] {
                if (const auto live = self.lock()) (*live)->pressed(combination);
            });
        });
    if (hotKeys->listener_) {
        hotKeys->applications_ =
            std::make_unique<KeyPassingApplications>(hotKeys->listener_->connection());
        hotKeys->followActiveWindow();
    }
    return hotKeys;
}

FocusKeepingHotKeys::FocusKeepingHotKeys(xcb_connection_t* connection, xcb_window_t root,
                                         std::unique_ptr<X11HotKeys> grabs, Logger& logger,
                                         MainThread& mainThread)
    : connection_(connection),
      root_(root),
      grabs_(std::move(grabs)),
      logger_(logger),
      mainThread_(mainThread),
      numLockMask_(grabs_->numLockMask()),
      activeWindowAtom_(internAtom(connection, "_NET_ACTIVE_WINDOW")),
      processAtom_(internAtom(connection, "_NET_WM_PID")) {
    // Told of every change of the active window; Qt's own interest in the root stays.
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root), nullptr));
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    if (auto* application = QCoreApplication::instance())
        application->installNativeEventFilter(this);
}

FocusKeepingHotKeys::~FocusKeepingHotKeys() {
    if (auto* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    for (auto* registration : registrations_) {
        registration->owner_ = nullptr;
        registration->grab_.reset();
    }
    listener_.reset();
}

std::unique_ptr<HotKeyRegistration> FocusKeepingHotKeys::registerHotKey(
    std::uint32_t key, std::uint32_t modifiers, std::function<void()> onKeyDown) {
    std::optional<KeyCombination> combination;
    if (const auto keycode = xKeycodeForMacKey(key))
        combination = KeyCombination{*keycode, xModifiersForCarbon(modifiers)};
    auto registration =
        std::make_unique<Registration>(this, key, modifiers, combination, std::move(onKeyDown));
    // The grab is asked for in any case: it says whether another program holds the
    // combination, and it is what takes the key when the listener cannot.
    registration->grab(*grabs_);
    if (!grabbing_) registration->grab_.reset();
    registrations_.push_back(registration.get());
    if (combination) listenForAll();
    return registration;
}

void FocusKeepingHotKeys::release(Registration* registration) {
    std::erase(registrations_, registration);
    registration->grab_.reset();
    if (registration->combination_) listenForAll();
}

void FocusKeepingHotKeys::listenForAll() {
    // Registrations come and go in bursts (a rebuild of every hot key), and each update of the
    // listener is a few dozen calls to the registry: one update after the burst is enough.
    if (!listener_ || listenerUpdatePending_) return;
    listenerUpdatePending_ = true;
    mainThread_.post([this, self = std::weak_ptr<FocusKeepingHotKeys*>(self_)] {
        if (self.expired()) return;
        listenerUpdatePending_ = false;
        std::set<KeyCombination> combinations;
        for (const auto* registration : registrations_) {
            if (registration->combination_) combinations.insert(*registration->combination_);
        }
        listener_->listenFor(combinations, numLockMask_);
    });
}

void FocusKeepingHotKeys::pressed(KeyCombination combination) {
    // Acted on even while grabbing: a key an application passed on never met the grab (Orlo's
    // own window holding the keyboard, a window that changed in between).
    const auto registration =
        std::find_if(registrations_.begin(), registrations_.end(),
                     [&](const Registration* r) { return r->combination_ == combination; });
    if (registration == registrations_.end()) return;
    // Held here: the action may release its own registration.
    const auto action = (*registration)->onKeyDown_;
    if (*action) (*action)();
}

bool FocusKeepingHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!listener_ || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->window == root_ && change->atom == activeWindowAtom_) followActiveWindow();
    return false;
}

void FocusKeepingHotKeys::followActiveWindow() {
    const auto window =
        cardinalProperty(connection_, root_, activeWindowAtom_, XCB_ATOM_WINDOW).value_or(0);
    // The window manager sets the property again for the same window now and then.
    if (activeWindow_ && *activeWindow_ == window) return;
    activeWindow_ = window;
    classifyActiveWindow(/*lookAgain=*/true);
}

void FocusKeepingHotKeys::classifyActiveWindow(bool lookAgain) {
    const xcb_window_t window = activeWindow_.value_or(XCB_WINDOW_NONE);
    const auto process =
        window == XCB_WINDOW_NONE
            ? std::nullopt
            : cardinalProperty(connection_, window, processAtom_, XCB_ATOM_CARDINAL);
    const bool passes = process && *process != 0 && applications_->passesKeysOn(*process);
    setGrabbing(!passes);
    // A program just started may show its window before it joins the registry.
    if (!passes && process && lookAgain) {
        lookAgain_ = mainThread_.postDelayed(kLookAgainAfter, [this, window] {
            if (activeWindow_ == window) classifyActiveWindow(/*lookAgain=*/false);
        });
    }
}

void FocusKeepingHotKeys::setGrabbing(bool grabbing) {
    if (grabbing == grabbing_) return;
    grabbing_ = grabbing;
    for (auto* registration : registrations_) {
        // One that another program held stays with it; asking again would only log again.
        if (grabbing && registration->held_)
            registration->grab(*grabs_);
        else
            registration->grab_.reset();
    }
    xcb_flush(connection_);
}

}  // namespace orlo::linux_backend
