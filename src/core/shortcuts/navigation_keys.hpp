#pragma once

namespace orlo {

// The switch for the navigation shortcuts: they are bound to keys only while a result is
// being navigated, and given back to other applications otherwise.
class NavigationKeys {
  public:
    virtual ~NavigationKeys() = default;
    NavigationKeys() = default;
    NavigationKeys(const NavigationKeys&) = delete;
    NavigationKeys& operator=(const NavigationKeys&) = delete;

    // Registers the navigation shortcuts as global hot keys.
    virtual void registerNavigationShortcuts() = 0;
    // Removes the navigation shortcuts' hot keys.
    virtual void unregisterNavigationShortcuts() = 0;
};

}  // namespace orlo
