#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlo {

enum class AlertStyle { informational, warning, critical };

// A one-line text field shown under an alert's texts.
struct AlertTextField {
    std::string placeholder;
    std::string text;  // prefilled value
    double width = 200;
    double height = 24;
};

// An application-modal alert as data; the platform renders it with standard, screen-reader
// friendly widgets.
struct AlertSpec {
    AlertStyle style = AlertStyle::informational;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;  // the first answers 1000, the second 1001, ...
    std::optional<AlertTextField> textField;
};

struct AlertResponse {
    int button = 1000;
    std::string fieldText;  // the field's text when the alert had one
};

// A save-file dialog as data: the user picks the folder and the name of one file.
struct SaveDialogSpec {
    std::string title;         // empty: the platform's own
    std::string message;       // read out with the title; empty: none
    std::string fileTypeName;  // what the only allowed type is called, "PNG image"
    std::string extension;     // of that type, without the dot; added to a name typed without
    std::string defaultName;   // proposed file name; empty: none
};

inline constexpr int kFirstButton = 1000;
// The answer of an alert dismissed with Escape or its window's close button: nothing is chosen.
inline constexpr int kAlertCancelled = 0;

// Runs alerts and gives the keyboard focus back afterwards.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    // Shows the alert application-modal on the main thread and waits for the user's answer;
    // returns once the alert is gone from the screen, so a capture right after cannot show it.
    virtual AlertResponse runAlert(const AlertSpec& alert) = 0;
    // Shows the save dialog application-modal on the main thread and waits: the file the user
    // confirmed, or nothing when they cancelled.
    virtual std::optional<std::filesystem::path> runSaveDialog(const SaveDialogSpec& dialog) = 0;
    // Hands the focus back to the window that was active before Orlo's dialog.
    virtual void returnFocus() = 0;
};

}  // namespace orlo
