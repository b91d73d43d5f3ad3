#pragma once

#include <string_view>

namespace orlo {

// The one diagnostic channel every part writes to. Implementations never fail towards the
// caller and may be called from any thread.
class Logger {
  public:
    virtual ~Logger() = default;
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Records one message; returns without waiting for any file write.
    virtual void log(std::string_view message) = 0;
};

}  // namespace orlo
