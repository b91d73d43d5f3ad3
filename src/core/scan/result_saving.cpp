/*
 * Writes the current result or the latest picture to a file the user picks. Both commands follow
 * the same path: fill in the dialog, run it, hand the focus back, write, then pass the outcome to
 * a shared report. The navigation state is only read here.
 */
#include "core/scan/result_saving.hpp"

#include <algorithm>
#include <memory>

namespace orlo {

// Two lines holding "A", "B" and "C" give "A B", a line feed, "C" and a line feed. No lines give
// an empty text.
std::string resultText(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) text += ' ';
            text += line[i].value;
        }
        text += '\n';
    }
    return text;
}

void ResultSaving::saveResult() {
    SaveDialogSpec dialog;
    dialog.fileTypeName = "Text";
    dialog.extension = "txt";
    const auto file = dialogs_.runSaveDialog(dialog);
    // Comes before the test for a chosen file so that a cancelled dialog gives the focus back too.
    dialogs_.returnFocus();
    if (!file) return;
    report(*file, files_.writeText(*file, resultText(navigation_.lines)));
    dialogs_.returnFocus();
}

void ResultSaving::saveLatestImage() {
    // Held from here: a scan while the dialog is open does not change what is saved.
    const std::shared_ptr<const Image> image = navigation_.capturedImage;
    if (!image) return;
    SaveDialogSpec dialog;
    dialog.title = kSaveImageTitle;
    dialog.message = kSaveImageMessage;
    dialog.fileTypeName = "PNG image";
    dialog.extension = "png";
    // An application's name may hold a slash, which a file name cannot.
    std::string name = navigation_.appName;
    // An application called "A/B" is offered as "A-B.png".
    std::replace(name.begin(), name.end(), '/', '-');
    dialog.defaultName = name + ".png";
    const auto file = dialogs_.runSaveDialog(dialog);
    dialogs_.returnFocus();
    if (!file) return;
    report(*file, files_.writePng(*file, *image));
    dialogs_.returnFocus();
}

// An empty problem means the file was written, which is only logged. A failure is also spoken,
// with just the file name, while the log keeps the full path.
void ResultSaving::report(const std::filesystem::path& file,
                          const std::optional<std::string>& problem) {
    if (!problem) {
        logger_.log("Saved " + file.string());
        return;
    }
    const std::string said = kCouldNotSave + file.filename().string() + ": " + *problem;
    logger_.log(kCouldNotSave + file.string() + ": " + *problem);
    speech_.speak(said, Announcement::mustHear);
}

}  // namespace orlo
