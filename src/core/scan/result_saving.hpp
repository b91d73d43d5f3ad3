#pragma once

#include <string>
#include <vector>

#include "core/feedback/speech_output.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/support/logger.hpp"
#include "platform/dialogs.hpp"
#include "platform/file_writer.hpp"

namespace orlo {

inline constexpr const char* kSaveImageTitle = "Save Your File";
inline constexpr const char* kSaveImageMessage = "Choose a destination and save your file.";
inline constexpr const char* kCouldNotSave = "Could not save ";

// The result as a text file: each line's texts joined by single blanks, each line ended by a
// line feed.
std::string resultText(const std::vector<Line>& lines);

// The menu's two save commands. The user picks the file in the platform's save dialog; a
// file that cannot be written is said and logged, and nothing half written is left. Main
// thread only.
class ResultSaving {
  public:
    ResultSaving(const NavigationState& navigation, Dialogs& dialogs, FileWriter& files,
                 SpeechOutput& speech, Logger& logger)
        : navigation_(navigation),
          dialogs_(dialogs),
          files_(files),
          speech_(speech),
          logger_(logger) {}

    // "Save OCR Result...": the result as it is when the user confirms, as UTF-8 text.
    void saveResult();
    // "Save Latest Image": the latest picture as it is when the command is chosen, as PNG;
    // nothing when there is none.
    void saveLatestImage();

  private:
    void report(const std::filesystem::path& file, const std::optional<std::string>& problem);

    const NavigationState& navigation_;
    Dialogs& dialogs_;
    FileWriter& files_;
    SpeechOutput& speech_;
    Logger& logger_;
};

}  // namespace orlo
