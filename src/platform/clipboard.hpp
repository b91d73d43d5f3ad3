#pragma once

#include <string_view>

namespace orlo {

// The desktop's general clipboard.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    Clipboard() = default;
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Replaces the whole clipboard content with the UTF-8 text as plain text. Main thread only.
    virtual void setText(std::string_view text) = 0;
};

}  // namespace orlo
