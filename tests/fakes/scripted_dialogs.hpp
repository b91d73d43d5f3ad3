#pragma once

#include <deque>
#include <vector>

#include "platform/dialogs.hpp"

namespace orlo::fakes {

// Answers alerts from a script of responses (the first button when the script is empty) and
// keeps every alert shown.
class ScriptedDialogs final : public Dialogs {
  public:
    AlertResponse runAlert(const AlertSpec& alert) override {
        shown.push_back(alert);
        if (answers.empty())
            return AlertResponse{kFirstButton, alert.textField ? alert.textField->text : ""};
        AlertResponse answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void returnFocus() override { ++focusReturns; }

    std::deque<AlertResponse> answers;
    std::vector<AlertSpec> shown;
    int focusReturns = 0;
};

}  // namespace orlo::fakes
