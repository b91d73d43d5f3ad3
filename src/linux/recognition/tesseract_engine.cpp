/*
 * Reads one prepared crop at a time with Tesseract and turns the result into phrases placed in
 * image pixels. A reading goes from the raw word and symbol boxes to lists of words per text line,
 * is repeated if an icon spoilt the label beside it, and is then filtered, split at wide gaps and
 * trimmed. Each engine owns its own API object; only the setup takes turns across threads. An
 * engine whose setup failed holds no API object and must not be asked to read.
 */
#include "linux/recognition/tesseract_engine.hpp"

#include <algorithm>
#include <mutex>

#include <tesseract/resultiterator.h>

namespace orlo::linux_backend {
namespace {

// Tesseract hands out its texts as new[] arrays owned by the caller, so the default deleter's
// plain delete would not match.
struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char, TextDeleter>;

// The words Tesseract reads in the crop, one list per text line, in image pixels.
std::vector<std::vector<Word>> readLines(tesseract::TessBaseAPI& api, const ReadableCrop& crop) {
    api.SetImage(crop.image.data, crop.image.cols, crop.image.rows, 1,
                 static_cast<int>(crop.image.step));
    // Must follow SetImage, which the resolution applies to. Scaling up raises it in step: a crop
    // at scale 3 counts as 288 dpi.
    api.SetSourceResolution(96 * crop.scale);
    std::vector<std::vector<Word>> lines;
    if (api.Recognize(nullptr) != 0) return lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return lines;
    // Rounds outwards, so that a box covers every image pixel it touches: at scale 3 with origin
    // 100, crop columns 4 to 10 become x 101 and width 3.
    const auto toImage = [&](int left, int top, int right, int bottom) {
        const int x = crop.origin.x + left / crop.scale;
        const int y = crop.origin.y + top / crop.scale;
        return cv::Rect(x, y,
                        std::max(1, crop.origin.x + (right + crop.scale - 1) / crop.scale - x),
                        std::max(1, crop.origin.y + (bottom + crop.scale - 1) / crop.scale - y));
    };
    std::vector<Word> line;
    do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        // The finished line is stored before the new word is examined, so the break holds even if
        // that word is dropped below.
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) && !line.empty())
            lines.push_back(std::move(line)), line.clear();
        Word word;
        const TesseractText text(it->GetUTF8Text(tesseract::RIL_WORD));
        if (text) word.text = text.get();
        word.confidence = it->Confidence(tesseract::RIL_WORD);
        int left, top, right, bottom;
        it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
        word.box = toImage(left, top, right, bottom);
        // A copy walks the symbols, leaving the outer iterator on its word.
        tesseract::ResultIterator symbols(*it);
        do {
            const TesseractText symbolText(symbols.GetUTF8Text(tesseract::RIL_SYMBOL));
            if (!symbolText) continue;
            symbols.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom);
            word.symbols.push_back({symbolText.get(), toImage(left, top, right, bottom)});
        } while (!symbols.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
                 symbols.Next(tesseract::RIL_SYMBOL));
        trimCursorBars(word);
        if (word.text.empty()) continue;
        line.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

void TesseractEngine::ApiDeleter::operator()(tesseract::TessBaseAPI* api) const {
    api->End();
    delete api;
}

TesseractEngine::TesseractEngine(const std::string& language) {
    // Messages about estimated resolutions and empty pages would flood the console.
    std::vector<std::string> names{"debug_file", "tessedit_do_invert"};
    // Paired with the names by index. Inversion can stay off because readableCrop already delivers
    // dark text on light.
    std::vector<std::string> values{"/dev/null", "0"};
    auto api = std::unique_ptr<tesseract::TessBaseAPI, ApiDeleter>(new tesseract::TessBaseAPI);
    // Tesseract keeps some parameters, the debug file among them, in globals that every Init
    // writes: engines loading at once on several threads wrote those strings together. Engines are
    // set up one at a time and read in parallel afterwards.
    static std::mutex initTurn;
    std::unique_lock turn(initTurn);
    // The last argument lets Init set debug parameters too, which debug_file needs.
    if (api->Init(nullptr, language.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                  false) != 0)
        return;
    turn.unlock();
    api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    // Assigned last, so loaded() is true only after a complete setup.
    api_ = std::move(api);
}

TesseractEngine::~TesseractEngine() = default;

std::vector<ReadPhrase> TesseractEngine::readPhrases(const ReadableCrop& crop) {
    auto lines = readLines(*api_, crop);
    if (const auto icon = iconBesideDoubtfulLabel(lines)) {
        // Read again without the icon; the label alone reads surely.
        ReadableCrop label{crop.image.clone(), crop.origin, crop.scale};
        // Back from image to crop pixels: with origin 100 and scale 3, an icon at x 104 starts at
        // crop column 12.
        const cv::Rect inCrop((icon->x - crop.origin.x) * crop.scale,
                              (icon->y - crop.origin.y) * crop.scale, icon->width * crop.scale,
                              icon->height * crop.scale);
        // Clipped because OpenCV rejects a region reaching outside the image.
        label.image(inCrop & cv::Rect(0, 0, label.image.cols, label.image.rows)).setTo(255);
        lines = readLines(*api_, label);
    }
    keepLikelyWords(lines);
    std::vector<ReadPhrase> phrases;
    for (auto& words : lines) {
        for (auto& phrase : splitAtWideGaps(std::move(words))) {
            trimBadgeEdges(phrase);
            if (!phrase.empty()) phrases.push_back(phraseOf(phrase));
        }
    }
    return phrases;
}

std::vector<std::shared_ptr<const TextObservation>> observationsOf(
    const std::vector<std::vector<ReadPhrase>>& runs, cv::Size imageSize) {
    std::vector<std::shared_ptr<const TextObservation>> observations;
    for (const auto& phrases : runs)
        for (const ReadPhrase& phrase : phrases)
            observations.push_back(std::make_shared<TesseractTextObservation>(
                phrase.text, phrase.pieces, imageSize.width, imageSize.height));
    return observations;
}

}  // namespace orlo::linux_backend
