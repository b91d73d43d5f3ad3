#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace orlo::linux_backend {

// Which running applications hand their keys to the accessibility registry before they use
// them, found by asking the registry for its applications and their toolkits. GTK 2 and 3
// do; GTK 4, Chromium and programs without accessibility do not.
class KeyPassingApplications {
  public:
    explicit KeyPassingApplications(GDBusConnection* accessibilityBus);

    // Whether the process's application passes keys on; false when the registry does not know
    // it. Blocks on the bus for a few round trips; main thread.
    bool passesKeysOn(std::int64_t processId);

    // Whether a toolkit, by the name and version it gives the registry, passes keys on.
    static bool toolkitPassesKeysOn(const std::string& name, const std::string& version);

  private:
    std::optional<std::uint32_t> processOf(const std::string& busName);
    std::string property(const std::string& busName, const std::string& path, const char* name);

    GDBusConnection* bus_;
    std::map<std::string, std::uint32_t> processOfBusName_;
};

}  // namespace orlo::linux_backend
