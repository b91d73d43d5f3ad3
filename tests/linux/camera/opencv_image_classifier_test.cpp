/*
 * Runs the image classifier over fixture photos, altered copies of them and flat colour fields,
 * and checks which classes it reports as dependable. samples() builds the table from the helpers
 * that load, darken, brighten, blur or fill an image, and the first test walks it against one
 * shared text recognizer. An expected class must be present and dependable; a wrong one may appear
 * as long as it is not dependable. The second test points the classifier at a folder that does not
 * exist and checks what still works and what is logged.
 */
#include "linux/camera/opencv_image_classifier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "fakes/recording_logger.hpp"
#include "linux/recognition/image_file.hpp"
#include "linux/recognition/tesseract_recognizer.hpp"

namespace orlo {
namespace {

using linux_backend::OpenCvImageClassifier;

const std::filesystem::path kPhotos =
    std::filesystem::path(ORLO_SOURCE_DIR) / "tests/fixtures/photos";

// A photo that cannot be loaded is recorded as a failure, but the caller still gets an 8 by 8
// blank image, so the test goes on without reading an empty optional.
Image photo(const char* name) {
    auto image = linux_backend::loadImageFile(kPhotos / name);
    EXPECT_TRUE(image) << name;
    return image.value_or(Image::blank(8, 8));
}

// The photo with every channel scaled (and clipped): below 1 darker, above 1 brighter.
Image exposed(Image image, double gain) {
    // Byte 3 of each group of four is alpha and stays as it is. A channel of 200 becomes 30 at
    // gain 0.15; at gain 3.0 it would be 600 and is held at 255, since a larger value would not
    // fit the byte.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        if (i % 4 != 3)
            image.pixels[i] =
                static_cast<std::uint8_t>(std::min(255.0, std::round(image.pixels[i] * gain)));
    return image;
}

// The photo seen through an unfocused lens: a box blur of the given radius, three times.
Image blurred(const Image& image, int radius) {
    Image out = image;
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass reads from a copy, so pixels already blurred in this pass do not leak into
        // their neighbours' sums.
        const Image in = out;
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0, count = 0;
                    for (int dy = -radius; dy <= radius; ++dy) {
                        const int yy = std::clamp(y + dy, 0, in.height - 1);
                        // Rows are sampled one by one, columns only at -radius, 0 and +radius:
                        // radius 6 gives 13 rows of 3 samples, 39 in all. Radius 0 needs the step
                        // of 1, as a step of 0 would never end the loop.
                        for (int dx = -radius; dx <= radius; dx += radius ? radius : 1) {
                            // Coordinates beyond the border are clamped to the edge pixel, so the
                            // count is the same at the corners as in the middle.
                            sum += in.pixel(std::clamp(x + dx, 0, in.width - 1), yy)[c];
                            ++count;
                        }
                    }
                    out.pixel(x, y)[c] = static_cast<std::uint8_t>(sum / count);
                }
    }
    return out;
}

// A flat picture without edges or texture; the fourth byte of each pixel keeps what blank() gave
// it.
Image field(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image image = Image::blank(320, 240);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

// If an identifier occurs twice, the later entry replaces the earlier one.
std::map<std::string, Classification> byName(const std::vector<Classification>& classes) {
    std::map<std::string, Classification> named;
    for (const auto& entry : classes) named[entry.identifier] = entry;
    return named;
}

// One engine for the whole suite: loading it takes a while.
linux_backend::TesseractRecognizer& recognizer() {
    // Built on the first call and kept until the program ends, so classifiers may hold on to the
    // reference.
    static linux_backend::TesseractRecognizer texts(
        linux_backend::TesseractRecognizer::Options{.engines = 1});
    return texts;
}

// Classes in neither list are printed but not judged, which leaves room for borderline answers.
struct Sample {
    std::string name;
    Image image;
    std::vector<std::string> shows;     // classes a person would name for it
    std::vector<std::string> showsNot;  // classes that would be wrong
};

std::vector<Sample> samples() {
    // These two are loaded once because each appears four times below: plain, dark, bright and
    // blurred.
    const Image astronaut = photo("astronaut.png");
    const Image coffee = photo("coffee.png");
    return {
        {"astronaut", astronaut, {"face"}, {"cat", "dark", "blurry", "document"}},
        // The cat cascades do not find this cat; at least nothing wrong is said.
        {"cat", photo("chelsea.png"), {"brown"}, {"face", "person", "dark", "document"}},
        {"coffee", coffee, {}, {"face", "cat", "person", "upper body", "dark", "document"}},
        {"rocket", photo("rocket.jpg"), {"blue"}, {"face", "cat", "dark", "overexposed"}},
        {"page", photo("page.png"), {"text"}, {"face", "cat", "person", "dark"}},
        {"hubble", photo("hubble_deep_field.jpg"), {"dark"}, {"face", "cat", "overexposed"}},
        {"dark astronaut", exposed(astronaut, 0.15), {"dark"}, {"overexposed", "cat"}},
        {"dark coffee", exposed(coffee, 0.2), {"dark"}, {"overexposed"}},
        {"bright coffee", exposed(coffee, 3.0), {"overexposed"}, {"dark", "upper body"}},
        {"bright astronaut", exposed(astronaut, 2.5), {"overexposed"}, {"dark", "cat"}},
        {"blurred astronaut", blurred(astronaut, 6), {"blurry"}, {"dark", "text", "document"}},
        {"blurred coffee", blurred(coffee, 6), {"blurry"}, {"dark", "text", "document"}},
        {"red field", field(220, 30, 30), {"red"}, {"blue", "dark", "blurry", "text"}},
        {"blue field", field(30, 60, 200), {"blue"}, {"red", "dark", "blurry", "text"}},
        {"green field", field(40, 170, 60), {"green"}, {"red", "dark", "blurry", "text"}},
    };
}

// Every sample: what a person would name is said, what would be wrong is not. The measures
// are printed: they are where the thresholds come from.
TEST(OpenCvImageClassifier, NamesWhatThePhotosShowAndNothingTheyDoNot) {
    fakes::RecordingLogger logger;
    OpenCvImageClassifier classifier(recognizer(), logger);
    for (const Sample& sample : samples()) {
        const auto classes = classifier.classify(sample.image);
        // A sample without any answer ends the whole test here, since the result is dereferenced
        // below.
        ASSERT_TRUE(classes) << sample.name;
        // One line per sample; a star after the confidence marks a dependable class.
        std::printf("%-18s", sample.name.c_str());
        for (const auto& entry : *classes)
            std::printf(" %s=%.2f%s", entry.identifier.c_str(), entry.confidence,
                        entry.dependable ? "*" : "");
        std::printf("\n");
        const auto named = byName(*classes);
        for (const auto& expected : sample.shows) {
            const auto found = named.find(expected);
            // Being listed is not enough: a class found with dependable unset counts as not said.
            EXPECT_TRUE(found != named.end() && found->second.dependable)
                << sample.name << " should show " << expected;
        }
        for (const auto& wrong : sample.showsNot) {
            const auto found = named.find(wrong);
            EXPECT_FALSE(found != named.end() && found->second.dependable)
                << sample.name << " should not show " << wrong;
        }
        for (const auto& entry : *classes) {
            // The range holds for undependable entries too.
            EXPECT_GE(entry.confidence, 0.0F);
            EXPECT_LE(entry.confidence, 1.0F);
        }
    }
    EXPECT_TRUE(logger.messages().empty()) << "every cascade loads";
}

TEST(OpenCvImageClassifier, WithoutTheCascadesTheQualitiesStillCountAndTheLogSaysWhy) {
    fakes::RecordingLogger logger;
    OpenCvImageClassifier classifier(recognizer(), logger, "/nonexistent/haarcascades");
    // Dark enough for "dark" to be expected from the pixels alone, with no cascade needed.
    const auto classes = classifier.classify(exposed(photo("coffee.png"), 0.15));
    ASSERT_TRUE(classes);
    const auto named = byName(*classes);
    EXPECT_TRUE(named.at("dark").dependable);
    // Without its cascade, "face" must be missing altogether, not merely undependable.
    EXPECT_EQ(named.count("face"), 0u);
    // front() below needs at least one message.
    ASSERT_FALSE(logger.messages().empty());
    EXPECT_NE(logger.messages().front().find("opencv-data"), std::string::npos);
    EXPECT_FALSE(classifier.classify(Image{})) << "an empty picture is not classified";
}

}  // namespace
}  // namespace orlo
