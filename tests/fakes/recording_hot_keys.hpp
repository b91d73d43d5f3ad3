#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/hot_keys.hpp"

namespace orlo::fakes {

// Keeps the live registrations in creation order; `press` fires a combination like the
// system would (the oldest live registration of it answers). Combinations in `takenByOthers`
// are held by another program: registered, but never held by Orlo and never fired.
class RecordingHotKeys final : public HotKeys {
  public:
    struct Live {
        std::uint32_t key;
        std::uint32_t modifiers;
        std::function<void()> onKeyDown;
    };

    std::unique_ptr<HotKeyRegistration> registerHotKey(std::uint32_t key, std::uint32_t modifiers,
                                                       std::function<void()> onKeyDown) override {
        if (takenByOthers.contains({key, modifiers})) {
            ++registrations;
            return std::make_unique<Refused>(key, modifiers);
        }
        auto entry = std::make_shared<Live>(Live{key, modifiers, std::move(onKeyDown)});
        live_.push_back(entry);
        ++registrations;
        return std::make_unique<Registration>(*this, std::move(entry));
    }

    // The combinations held now, oldest first.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> held() const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> combinations;
        for (const auto& entry : live_) combinations.emplace_back(entry->key, entry->modifiers);
        return combinations;
    }
    // Presses the combination; false when nothing holds it (the key goes to other programs).
    bool press(std::uint32_t key, std::uint32_t modifiers) {
        for (const auto& entry : live_) {
            if (entry->key == key && entry->modifiers == modifiers) {
                // A copy: the action may release its own registration while it runs.
                const auto action = entry->onKeyDown;
                if (action) action();
                return true;
            }
        }
        return false;
    }

    int registrations = 0;
    std::set<std::pair<std::uint32_t, std::uint32_t>> takenByOthers;

  private:
    class Refused final : public HotKeyRegistration {
      public:
        Refused(std::uint32_t key, std::uint32_t modifiers) : key_(key), modifiers_(modifiers) {}
        std::uint32_t key() const override { return key_; }
        std::uint32_t modifiers() const override { return modifiers_; }
        bool held() const override { return false; }

      private:
        std::uint32_t key_;
        std::uint32_t modifiers_;
    };

    class Registration final : public HotKeyRegistration {
      public:
        Registration(RecordingHotKeys& owner, std::shared_ptr<Live> entry)
            : owner_(owner), entry_(std::move(entry)) {}
        ~Registration() override { std::erase(owner_.live_, entry_); }
        std::uint32_t key() const override { return entry_->key; }
        std::uint32_t modifiers() const override { return entry_->modifiers; }
        bool held() const override { return true; }

      private:
        RecordingHotKeys& owner_;
        std::shared_ptr<Live> entry_;
    };

    std::vector<std::shared_ptr<Live>> live_;
};

}  // namespace orlo::fakes
