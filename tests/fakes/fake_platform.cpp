/*
 * Builds the in-memory desktop, runs its queued work to exhaustion and extracts spoken texts from
 * its log.
 */
#include "fakes/fake_platform.hpp"

namespace orlo::fakes {

FakePlatform::FakePlatform()
    : defaultShortcuts(std::filesystem::path(ORLO_SOURCE_DIR) / "resources/Shortcuts.json") {}

FakePlatform::~FakePlatform() = default;

void FakePlatform::settle() {
    // `+` runs all four queues each pass, so work that one queues for another is caught by the
    // next pass.
    while (main.drain() + recognition.runAll() + keyring.runAll() + realtime.runAll() > 0) {
    }
}

std::vector<std::string> FakePlatform::heard() const {
    std::vector<std::string> texts;
    for (const auto& line : log.messages()) {
        for (const char* prefix : {"Speak: ", "Speak with synthesizer: "}) {
            if (line.rfind(prefix, 0) == 0)
                texts.push_back(line.substr(std::string(prefix).size()));
        }
    }
    return texts;
}

}  // namespace orlo::fakes
