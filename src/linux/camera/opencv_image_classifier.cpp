#include "linux/camera/opencv_image_classifier.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace orlo::linux_backend {
namespace {

// The thresholds from which a class counts as dependable, read off the confidences the
// fixture photos give (tests/fixtures/photos and the copies the classifier test makes of them;
// the test prints every confidence). Each lies above every confidence a photo without the
// class reached, so that none of them is named wrongly, and below those of the photos that
// have it. The fixtures hold no photo of a profile, a whole person or an upper body that the
// cascades find, and the cat cascades do not find the cat they hold: for those classes the
// threshold only keeps out the false finds seen (the highest, 0.61, for "upper body"), and
// their recall is not shown.
constexpr float kFaceThreshold = 0.5F;         // faces 0.79 to 0.81; others 0.40 at most
constexpr float kProfileThreshold = 0.6F;      // others 0.29 at most
constexpr float kPersonThreshold = 0.6F;       // others 0.00
constexpr float kUpperBodyThreshold = 0.7F;    // others 0.61 at most
constexpr float kCatThreshold = 0.5F;          // others 0.00; the cat itself 0.00
constexpr float kTextThreshold = 0.5F;         // the page 1.00; others 0.38 at most
constexpr float kDocumentThreshold = 0.5F;     // the page 0.74; others 0.12 at most
constexpr float kDarkThreshold = 0.5F;         // dark ones 0.68 to 0.79; others 0.12
constexpr float kBlurryThreshold = 0.5F;       // blurred copies 0.90 to 0.93; others 0.35
constexpr float kOverexposedThreshold = 0.5F;  // brightened copies 0.88 to 1.00; others 0.02
constexpr float kColourThreshold = 0.3F;       // a colour that covers almost a third

// Photos are analysed at this size: cascades find faces of a tenth of the picture and more,
// and a camera's 12 megapixels would only cost time.
constexpr int kAnalysisSide = 640;

struct CascadeClass {
    const char* identifier;
    const char* file;
    float threshold;
    bool mirrored;  // the profile cascade knows one side only
};
constexpr std::array kCascadeClasses = {
    CascadeClass{"face", "haarcascade_frontalface_default.xml", kFaceThreshold, false},
    CascadeClass{"face in profile", "haarcascade_profileface.xml", kProfileThreshold, true},
    CascadeClass{"person", "haarcascade_fullbody.xml", kPersonThreshold, false},
    CascadeClass{"upper body", "haarcascade_upperbody.xml", kUpperBodyThreshold, false},
    CascadeClass{"cat", "haarcascade_frontalcatface_extended.xml", kCatThreshold, false},
};

float clamp01(double value) {
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// The cascade's agreement: how many neighbouring windows voted for its best detection. One
// stray window is common on any texture; dozens are a face. Half-way at 12 votes.
float votesConfidence(int votes) {
    return votes <= 0 ? 0.0F : clamp01(static_cast<double>(votes) / (votes + 12.0));
}

cv::Mat scaledForAnalysis(const cv::Mat& rgb) {
    const int side = std::max(rgb.cols, rgb.rows);
    if (side <= kAnalysisSide) return rgb;
    const double scale = static_cast<double>(kAnalysisSide) / side;
    cv::Mat small;
    cv::resize(rgb, small, {}, scale, scale, cv::INTER_AREA);
    return small;
}

// The named colours by hue, saturation and value; hue in OpenCV's 0-180.
const char* colourName(const cv::Vec3b& hsv) {
    const int h = hsv[0], s = hsv[1], v = hsv[2];
    if (v < 50) return "black";
    if (s < 40) return v > 200 ? "white" : "grey";
    if ((h < 10 || h >= 170) && v < 150 && s > 80) return "brown";
    if (h < 10 || h >= 170) return s < 120 && v > 170 ? "pink" : "red";
    if (h < 22) return v < 170 ? "brown" : "orange";
    if (h < 34) return "yellow";
    if (h < 85) return "green";
    if (h < 130) return "blue";
    if (h < 150) return "purple";
    return "pink";
}

}  // namespace

struct OpenCvImageClassifier::Cascades {
    std::vector<std::pair<CascadeClass, cv::CascadeClassifier>> classes;
};

std::filesystem::path OpenCvImageClassifier::defaultCascades() {
    return "/usr/share/opencv4/haarcascades";
}

OpenCvImageClassifier::OpenCvImageClassifier(TextRecognizer& texts, Logger& logger,
                                             std::filesystem::path cascades)
    : texts_(texts), logger_(logger), folder_(std::move(cascades)) {}

OpenCvImageClassifier::~OpenCvImageClassifier() = default;

bool OpenCvImageClassifier::loadCascades() {
    if (loadTried_) return cascades_ != nullptr;
    loadTried_ = true;
    auto loaded = std::make_unique<Cascades>();
    for (const CascadeClass& entry : kCascadeClasses) {
        cv::CascadeClassifier cascade;
        const std::filesystem::path file = folder_ / entry.file;
        if (!cascade.load(file.string())) {
            logger_.log("Photo analysis: cannot load " + file.string() +
                        " (is opencv-data installed?)");
            continue;
        }
        loaded->classes.emplace_back(entry, std::move(cascade));
    }
    if (loaded->classes.empty()) return false;
    cascades_ = std::move(loaded);
    return true;
}

std::optional<std::vector<Classification>> OpenCvImageClassifier::classify(const Image& image) {
    if (image.empty() ||
        image.pixels.size() < image.stride * static_cast<std::size_t>(image.height))
        return std::nullopt;
    const std::lock_guard turn(turn_);
    std::vector<Classification> classes;
    const auto add = [&](const char* identifier, float confidence, float threshold) {
        classes.push_back({identifier, confidence, confidence >= threshold});
    };

    const cv::Mat rgba(image.height, image.width, CV_8UC4,
                       const_cast<std::uint8_t*>(image.pixels.data()), image.stride);
    cv::Mat rgb;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    const cv::Mat small = scaledForAnalysis(rgb);
    cv::Mat gray;
    cv::cvtColor(small, gray, cv::COLOR_RGB2GRAY);

    // Qualities. Darkness: the mean value (the brightest channel), so that a deep blue sky is
    // not taken for a dark one; half-way at a fifth of full scale.
    cv::Mat hsv;
    cv::cvtColor(small, hsv, cv::COLOR_RGB2HSV);
    const double value = cv::mean(hsv)[2];
    add("dark", clamp01(1.0 - value / 100.0), kDarkThreshold);
    // Overexposure: the share of clipped pixels; a fifth clipped is surely too bright.
    const double clipped = cv::countNonZero(gray >= 250) / static_cast<double>(gray.total());
    add("overexposed", clamp01(clipped / 0.2 * 0.5 + (clipped > 0.1 ? 0.25 : 0.0)),
        kOverexposedThreshold);
    // Blur: the variance of the Laplacian (edge sharpness) against the picture's contrast, so
    // that a dim or flat photo is not taken for a blurred one.
    cv::Mat laplacian;
    cv::Laplacian(gray, laplacian, CV_64F);
    cv::Scalar lapMean, lapDev, grayMean, grayDev;
    cv::meanStdDev(laplacian, lapMean, lapDev);
    cv::meanStdDev(gray, grayMean, grayDev);
    // A plain surface has no edges to be sharp or blurred.
    const double sharpness = lapDev[0] / std::max(grayDev[0], 8.0);
    add("blurry", grayDev[0] < 12.0 ? 0.0F : clamp01(1.0 - sharpness / 0.6), kBlurryThreshold);

    // Colours: the share of pixels of each named colour; the two largest are candidates.
    std::vector<std::pair<std::string, double>> shares;
    for (auto it = hsv.begin<cv::Vec3b>(); it != hsv.end<cv::Vec3b>(); ++it) {
        const std::string name = colourName(*it);
        const auto found = std::find_if(shares.begin(), shares.end(),
                                        [&](const auto& share) { return share.first == name; });
        if (found == shares.end())
            shares.emplace_back(name, 1.0);
        else
            found->second += 1.0;
    }
    std::sort(shares.begin(), shares.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < shares.size() && i < 2; ++i) {
        const float share = static_cast<float>(shares[i].second / static_cast<double>(hsv.total()));
        classes.push_back({shares[i].first, share, share >= kColourThreshold});
    }

    // Faces, people and cats.
    if (loadCascades()) {
        cv::Mat equalized;
        cv::equalizeHist(gray, equalized);
        const int smallest = std::max(24, std::min(gray.cols, gray.rows) / 10);
        for (auto& [entry, cascade] : cascades_->classes) {
            int best = 0;
            for (const bool mirror : {false, true}) {
                if (mirror && !entry.mirrored) break;
                cv::Mat input = equalized;
                if (mirror) cv::flip(equalized, input, 1);
                std::vector<cv::Rect> found;
                std::vector<int> votes;
                cascade.detectMultiScale(input, found, votes, 1.1, 3, 0, {smallest, smallest});
                for (const int count : votes) best = std::max(best, count);
            }
            add(entry.identifier, votesConfidence(best), entry.threshold);
        }
    }

    // Text: words of three letters and more that the recogniser reads; a document when text
    // covers much of the photo.
    if (const auto observations = texts_.recognizeText(image)) {
        int words = 0;
        double covered = 0;
        for (const auto& observation : *observations) {
            const std::string text = observation->bestString();
            int run = 0;
            for (const char c : text + ' ') {
                if (std::isalpha(static_cast<unsigned char>(c))) {
                    ++run;
                } else {
                    if (run >= 3) ++words;
                    run = 0;
                }
            }
            const Rect box = observation->boundingBox();
            covered += box.width * box.height;
        }
        add("text", clamp01(words / 8.0), kTextThreshold);
        add("document", clamp01(covered / 0.3 * 0.5), kDocumentThreshold);
    }
    return classes;
}

}  // namespace orlo::linux_backend
