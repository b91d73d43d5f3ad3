#pragma once

#include <functional>
#include <string>

#include "core/support/task_runner.hpp"
#include "platform/main_thread.hpp"
#include "platform/preferences.hpp"

namespace orlo::bench {

// Preferences that hold nothing and keep nothing, so that settings cost no file work.
struct NoPreferences final : Preferences {
    bool hasKey(std::string_view) const override { return false; }
    std::optional<bool> boolValue(std::string_view) const override { return {}; }
    std::optional<std::int64_t> integerValue(std::string_view) const override { return {}; }
    std::optional<std::string> stringValue(std::string_view) const override { return {}; }
    std::optional<std::vector<std::uint8_t>> dataValue(std::string_view) const override {
        return {};
    }
    void setBool(std::string_view, bool) override {}
    void setInteger(std::string_view, std::int64_t) override {}
    void setString(std::string_view, std::string_view) override {}
    void setData(std::string_view, const std::vector<std::uint8_t>&) override {}
    void commit() override {}
    void reportProblemsTo(std::function<void(const std::string&)>) override {}
};

// Background work done at once, and its way back run at once too: a scan measured from key
// to spoken result without the hops between threads.
struct ImmediateThreads final : TaskRunner, MainThread {
    void run(std::function<void()> task) override { task(); }
    void post(std::function<void()> task) override { task(); }
    std::unique_ptr<Timer> postDelayed(std::chrono::milliseconds, std::function<void()>) override {
        return nullptr;  // no benchmark sets a timer
    }
    bool isCurrent() const override { return true; }
};

}  // namespace orlo::bench
