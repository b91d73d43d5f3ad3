/*
 * Routes hot-key presses to the handlers features have claimed, and holds work back while the
 * command gate is busy. A press goes through dispatch, which runs the handler, drops the command
 * or keeps it in a single deferred slot. When the gate falls idle, runDeferred is posted; it
 * dispatches that command and then drains the queue filled by runWhenIdle. Hot-key bindings are
 * rebuilt from the shortcut store, and none is registered while a suspension is counted.
 */
#include "core/shortcuts/command_table.hpp"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

namespace orlo {
namespace {

constexpr const char* kIgnoredInDialog = " ignored: one of Orlo's dialogs is open";
constexpr const char* kIgnoredWhileScanning = " ignored: a scan is running";
constexpr const char* kWaitsForScan = " waits for the running scan";

}  // namespace

CommandTable::Registration::~Registration() {
    // A moved-from registration holds no table, so only the last owner clears the handler.
    if (table_) table_->handlerOf(id_) = nullptr;
}

CommandTable::Registration::Registration(Registration&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)), id_(other.id_) {}

CommandTable::Suspension::Suspension(CommandTable& table) : table_(&table) {
    if (table_->suspensions_++ == 0) table_->activeKeyBindings_.clear();
}

CommandTable::Suspension& CommandTable::Suspension::operator=(Suspension&& other) noexcept {
    if (this != &other) {
        release();
        table_ = std::exchange(other.table_, nullptr);
    }
    return *this;
}

void CommandTable::Suspension::release() {
    if (!table_) return;
    CommandTable& table = *std::exchange(table_, nullptr);
    // With two suspensions, the first release goes from 2 to 1 and does nothing; the second
    // reaches 0 and rebuilds. The count must drop first, as registerShortcuts refuses while it is
    // above 0.
    if (--table.suspensions_ == 0) table.rebuildHotKeys();
}

CommandTable::CommandTable(ShortcutStore& store, HotKeys& hotKeys, NavigationState& navigation,
                           CommandGate& gate, MainThread& mainThread, Logger& logger)
    : store_(store),
      hotKeys_(hotKeys),
      navigation_(navigation),
      gate_(gate),
      mainThread_(mainThread),
      logger_(logger),
      tasks_(mainThread) {
    // Posted, not run inside the scan's or the dialog's last step.
    gate_.onIdle([this] { tasks_.post([this] { runDeferred(); }); });
}

CommandTable::~CommandTable() {
    // The callback captures this table, and the gate is only referenced here, so it is detached
    // before the table goes.
    gate_.onIdle(nullptr);
    activeKeyBindings_.clear();  // the hot keys go before the handlers they call
}

CommandTable::Registration CommandTable::handle(CommandId id, Handler handler) {
    assert(!handlerOf(id) && "one feature handles each command");
    handlerOf(id) = std::move(handler);
    return Registration(*this, id);
}

// The dialog test comes before the scan test, so with both active even a deferrable command is
// dropped.
void CommandTable::dispatch(CommandId id) {
    assert(mainThread_.isCurrent() && "commands run on the main thread");
    const CommandDefinition& command = commandDefinition(id);
    const std::string name(command.name);
    if (!handlerOf(id)) {
        logger_.log(name + kNotAvailableYet);
        return;
    }
    // Nothing is spoken here: a word now would talk over the dialog or the scan's result.
    if (gate_.dialogOpen()) {
        logger_.log(name + kIgnoredInDialog);
        return;
    }
    if (gate_.scanRunning()) {
        if (command.whileScanning == WhileScanning::defer) {
            deferred_ = id;
            logger_.log(name + kWaitsForScan);
        } else {
            logger_.log(name + kIgnoredWhileScanning);
        }
        return;
    }
    // A copy: the handler may end its own registration while it runs.
    const Handler handler = handlerOf(id);
    handler();
}

void CommandTable::runDeferred() {
    // The gate may be busy again by the time this posted call runs; everything then stays queued
    // for the next idle callback.
    if (!gate_.idle()) return;
    if (deferred_) dispatch(*std::exchange(deferred_, std::nullopt));
    // The deferred command may itself have started a scan or opened a dialog.
    while (!whenIdle_.empty() && gate_.idle()) {
        // Moved out and erased before it runs, since the task may call runWhenIdle and change the
        // vector. If it makes the gate busy, the loop stops and the rest wait.
        const Handler task = std::move(whenIdle_.front());
        whenIdle_.erase(whenIdle_.begin());
        task();
    }
}

void CommandTable::runWhenIdle(Handler task) {
    if (gate_.idle()) {
        task();
        return;
    }
    logger_.log("Waiting for the running scan or dialog before going on");
    whenIdle_.push_back(std::move(task));
}

ShortcutLoad CommandTable::reloadShortcuts() {
    const ShortcutLoad load = store_.loadShortcuts();
    if (load == ShortcutLoad::failed) return load;
    rebuildHotKeys();
    return load;
}

void CommandTable::rebuildHotKeys() {
    // registerShortcuts only appends, so without this clear the existing bindings would be
    // registered a second time.
    activeKeyBindings_.clear();
    registerShortcuts(globalShortcutNames);
    if (navigation_.navigationActive) registerShortcuts(navigationShortcutNames);
}

void CommandTable::registerShortcuts(std::span<const std::string_view> names) {
    if (suspensions_ > 0) return;  // all come back when the suspension ends
    for (const auto& shortcut : store_.shortcuts()) {
        if (std::find(names.begin(), names.end(), shortcut.name) == names.end()) continue;
        const auto id = commandNamed(shortcut.name);
        Handler onKeyDown;
        if (id) {
            onKeyDown = [this, alive = std::weak_ptr<int>(alive_), id = *id] {
                if (alive.lock()) dispatch(id);
            };
        }
        activeKeyBindings_.push_back(
            hotKeys_.registerHotKey(shortcut.key, shortcut.modifiers, std::move(onKeyDown)));
    }
}

// Combinations are taken from the list as it stands now, so a binding made from an earlier list is
// found only if its combination is still there under one of the names.
void CommandTable::unregisterShortcuts(std::span<const std::string_view> names) {
    for (const auto& shortcut : store_.shortcuts()) {
        if (std::find(names.begin(), names.end(), shortcut.name) == names.end()) continue;
        std::erase_if(activeKeyBindings_, [&](const std::unique_ptr<HotKeyRegistration>& binding) {
            return binding->key() == shortcut.key && binding->modifiers() == shortcut.modifiers;
        });
    }
}

}  // namespace orlo
