#pragma once

#include "platform/clipboard.hpp"

namespace orlo::linux_backend {

// The X11 clipboard through Qt; needs a QGuiApplication (or QApplication).
class QtClipboard final : public Clipboard {
  public:
    void setText(std::string_view text) override;
};

}  // namespace orlo::linux_backend
