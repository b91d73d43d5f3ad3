#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dialogs.hpp"

namespace orlo::fakes {

// Answers alerts from a script of responses (the first button when the script is empty) and
// keeps every alert shown.
class ScriptedDialogs final : public Dialogs {
  public:
    AlertResponse runAlert(const AlertSpec& alert) override {
        shown.push_back(alert);
        ++open;
        // What happens while the user looks at the dialog: its event loop runs the main thread.
        if (whileOpen) whileOpen(alert);
        --open;
        if (answers.empty())
            return AlertResponse{kFirstButton, alert.textField ? alert.textField->text : ""};
        AlertResponse answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Answers from `saveAnswers` (cancelled when it is empty) and keeps every dialog shown.
    std::optional<std::filesystem::path> runSaveDialog(const SaveDialogSpec& dialog) override {
        savesShown.push_back(dialog);
        ++open;
        if (whileSaveOpen) whileSaveOpen(dialog);
        --open;
        if (saveAnswers.empty()) return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    void returnFocus() override { ++focusReturns; }

    std::function<void(const AlertSpec&)> whileOpen;
    int open = 0;  // dialogs on the screen now
    std::deque<AlertResponse> answers;
    std::vector<AlertSpec> shown;
    std::function<void(const SaveDialogSpec&)> whileSaveOpen;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::vector<SaveDialogSpec> savesShown;
    int focusReturns = 0;
};

}  // namespace orlo::fakes
