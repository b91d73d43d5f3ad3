/*
 * Builds the item list for a picture out of two requests, one for texts and an optional one for
 * rectangles. Texts become items first; rectangles are then compared with all texts, and those
 * that touch none are appended as objects. The counts gathered on the way go to the log only when
 * detection is on.
 */
#include "core/scan/recognition.hpp"

#include <string>

namespace orlo {

std::vector<Observation> recognize(const Image& image, TextRecognizer& texts,
                                   RectangleDetector& rectangles, bool detectObject,
                                   Logger& logger) {
    const auto textObservations = texts.recognizeText(image);
    // Both requests run over the image before either result is looked at.
    const auto detected = detectObject ? rectangles.detectRectangles(image) : std::nullopt;
    // Only a failed request ends here. An empty list of texts goes on, and with detection on every
    // rectangle then becomes an object.
    if (!textObservations) return {};

    std::vector<Observation> items;
    items.reserve(textObservations->size());
    for (const auto& text : *textObservations) {
        // A null entry gives no item and touches no box, yet it still counts in the logged "Text
        // Count".
        if (!text) continue;
        Observation item;
        item.boundingBox = text->boundingBox();
        item.value = text->bestString();
        item.vnObservation = text;
        items.push_back(std::move(item));
    }
    if (!detectObject) return items;
    // The text items gathered above are dropped here, so a caller never takes a partial result for
    // a complete one.
    if (!detected) return {};

    std::size_t boxesWithText = 0;
    std::size_t boxesWithoutText = 0;
    for (const Rect& box : *detected) {
        bool holdsText = false;
        for (const auto& text : *textObservations) {
            if (text && text->boundingBox().intersects(box)) {
                holdsText = true;
                // One touching text settles the matter, so a box is counted once however many
                // texts it holds.
                break;
            }
        }
        if (holdsText) {
            ++boxesWithText;
            continue;
        }
        ++boxesWithoutText;
        Observation object;
        object.boundingBox = box;
        object.value = kObjectValue;
        items.push_back(std::move(object));
    }
    logger.log("Box Count: " + std::to_string(detected->size()));
    logger.log("Text Count: " + std::to_string(textObservations->size()));
    logger.log("boxesNoText Count: " + std::to_string(boxesWithoutText));
    logger.log("boxesText count: " + std::to_string(boxesWithText));
    return items;
}

}  // namespace orlo
