/*
 * Wraps tasks so that they do nothing once the feature is gone: each carries a weak copy of alive_
 * and tests it just before it runs.
 */
#include "core/support/feature_tasks.hpp"

namespace orlo {

std::function<void()> FeatureTasks::guarded(std::function<void()> task) const {
    return [alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
        if (alive.lock()) task();
    };
}

// Repeats the check of guarded() without using the feature, because a Poster may outlive it.
void FeatureTasks::Poster::post(std::function<void()> task) const {
    mainThread_->post([alive = alive_, task = std::move(task)] {
        if (alive.lock()) task();
    });
}

void FeatureTasks::post(std::function<void()> task) {
    mainThread_.post(guarded(std::move(task)));
}

std::unique_ptr<Timer> FeatureTasks::postDelayed(std::chrono::milliseconds delay,
                                                 std::function<void()> task) {
    return mainThread_.postDelayed(delay, guarded(std::move(task)));
}

}  // namespace orlo
