#pragma once

#include <optional>
#include <string>

namespace orlo {

// The entry that has the desktop start Orlo when the user logs in.
class LoginLaunch {
  public:
    virtual ~LoginLaunch() = default;
    LoginLaunch() = default;
    LoginLaunch(const LoginLaunch&) = delete;
    LoginLaunch& operator=(const LoginLaunch&) = delete;

    // Creates the folder the entry lives in when nothing is at its place; nothing on success
    // (also when the folder was there), else why not.
    virtual std::optional<std::string> prepareFolder() = 0;
    // Whether the entry is in place.
    virtual bool installed() = 0;
    // Puts the entry in place, whole or not at all; nothing on success, else why not.
    virtual std::optional<std::string> install() = 0;
    // Takes the entry away; nothing on success (also when there was none), else why not.
    virtual std::optional<std::string> remove() = 0;
};

}  // namespace orlo
