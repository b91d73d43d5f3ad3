#pragma once

#include <functional>

namespace orlo {

// Knows whether a command may run now: not while one of Orlo's modal dialogs is open (its
// event loop would run the command nested inside the dialog) and not while a scan is still
// reading its picture. Main thread only.
class CommandGate {
  public:
    enum class Activity { dialog, scan };

    // Marks an activity as running for its lifetime.
    class Hold {
      public:
        Hold() = default;
        Hold(CommandGate& gate, Activity activity);
        ~Hold() { release(); }
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        void release();

      private:
        CommandGate* gate_ = nullptr;
        Activity activity_ = Activity::dialog;
    };

    [[nodiscard]] Hold hold(Activity activity) { return Hold(*this, activity); }

    bool dialogOpen() const { return dialogs_ > 0; }
    bool scanRunning() const { return scans_ > 0; }
    bool idle() const { return dialogs_ == 0 && scans_ == 0; }
    // Called each time the last activity ends.
    void onIdle(std::function<void()> callback) { onIdle_ = std::move(callback); }

  private:
    void enter(Activity activity);
    void leave(Activity activity);

    int dialogs_ = 0;
    int scans_ = 0;
    std::function<void()> onIdle_;
};

}  // namespace orlo
