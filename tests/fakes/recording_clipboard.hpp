#pragma once

#include <string>
#include <vector>

#include "platform/clipboard.hpp"

namespace orlo::fakes {

// Keeps every text put on the clipboard, in order.
class RecordingClipboard final : public Clipboard {
  public:
    void setText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

}  // namespace orlo::fakes
