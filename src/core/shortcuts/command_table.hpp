#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/scan/navigation_state.hpp"
#include "core/shortcuts/command_gate.hpp"
#include "core/shortcuts/commands.hpp"
#include "core/shortcuts/navigation_keys.hpp"
#include "core/shortcuts/shortcut_store.hpp"
#include "core/support/feature_tasks.hpp"
#include "core/support/logger.hpp"
#include "platform/hot_keys.hpp"

namespace orlo {

inline constexpr const char* kNotAvailableYet = " not available yet";

// The commands' handlers and the hot keys that trigger them: the global ones at all times,
// the navigation ones only while a result is navigated. Every command goes through
// `dispatch`, which never runs one nested inside a dialog or a scan. Main thread only.
class CommandTable final : public NavigationKeys {
  public:
    using Handler = std::function<void()>;

    // A feature's claim on a command; the command has no handler again once it is gone.
    class Registration {
      public:
        Registration(CommandTable& table, CommandId id) : table_(&table), id_(id) {}
        ~Registration();
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&&) = delete;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

      private:
        CommandTable* table_;
        CommandId id_;
    };

    // Orlo's hot keys given back to the other programs for as long as it lives, so that a key
    // press reaches Orlo's own window (the shortcuts window records one this way).
    class Suspension {
      public:
        Suspension() = default;
        explicit Suspension(CommandTable& table);
        ~Suspension() { release(); }
        Suspension(Suspension&& other) noexcept : table_(std::exchange(other.table_, nullptr)) {}
        Suspension& operator=(Suspension&& other) noexcept;
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

        // Ends the suspension now; the hot keys come back unless another one still holds them.
        void release();

      private:
        CommandTable* table_ = nullptr;
    };

    CommandTable(ShortcutStore& store, HotKeys& hotKeys, NavigationState& navigation,
                 CommandGate& gate, MainThread& mainThread, Logger& logger);
    ~CommandTable() override;

    // Makes the handler the command's action until the registration is gone.
    [[nodiscard]] Registration handle(CommandId id, Handler handler);

    // Runs the command now, later (after the running scan) or not at all; see WhileScanning.
    void dispatch(CommandId id);

    // Runs the task now when no dialog or scan is running, else as soon as none is (after a
    // deferred command); for work that arrives like a command but has no key.
    void runWhenIdle(Handler task);

    // Loads the shortcuts and rebuilds every registration, keeping the navigation mode; a
    // failed load keeps the registrations as they are.
    ShortcutLoad reloadShortcuts();
    // Releases every registration and registers the list in memory anew, the navigation
    // commands only while navigating; after the list changed without a load.
    void rebuildHotKeys();
    // Releases every hot key until the last suspension is gone, then rebuilds them; whatever
    // asks for a registration meanwhile gets it only then.
    [[nodiscard]] Suspension suspendHotKeys() { return Suspension(*this); }
    bool hotKeysSuspended() const { return suspensions_ > 0; }
    // Registers every stored shortcut whose name is among the names, in list order.
    void registerShortcuts(std::span<const std::string_view> names);
    // Releases every registration whose combination equals that of a stored shortcut named
    // among the names, whatever command it belongs to.
    void unregisterShortcuts(std::span<const std::string_view> names);

    void registerNavigationShortcuts() override { registerShortcuts(navigationShortcutNames); }
    void unregisterNavigationShortcuts() override { unregisterShortcuts(navigationShortcutNames); }

    const std::vector<std::unique_ptr<HotKeyRegistration>>& activeKeyBindings() const {
        return activeKeyBindings_;
    }

  private:
    Handler& handlerOf(CommandId id) { return handlers_[static_cast<std::size_t>(id)]; }
    const Handler& handlerOf(CommandId id) const { return handlers_[static_cast<std::size_t>(id)]; }
    void runDeferred();

    ShortcutStore& store_;
    HotKeys& hotKeys_;
    NavigationState& navigation_;
    CommandGate& gate_;
    [[maybe_unused]] MainThread& mainThread_;  // read by the main-thread assertion only
    Logger& logger_;
    FeatureTasks tasks_;
    std::array<Handler, kCommandCount> handlers_;
    std::optional<CommandId> deferred_;
    std::vector<Handler> whenIdle_;
    std::vector<std::unique_ptr<HotKeyRegistration>> activeKeyBindings_;
    int suspensions_ = 0;
    // Hot-key presses already queued when the table goes are dropped through this.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace orlo
