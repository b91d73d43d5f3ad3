#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/recognition/tesseract_engine.hpp"

namespace orlo::linux_backend {

// The phrases read from one run, as bytes that a reader process writes to its parent.
std::string phraseRecord(std::size_t run, const std::vector<ReadPhrase>& phrases);

// Fills in the runs whose records the bytes hold. False when they end inside a record or hold
// one that cannot be (a run beyond `read`, a piece outside its text); the records before it
// are kept.
bool takePhraseRecords(std::string_view bytes,
                       std::vector<std::optional<std::vector<ReadPhrase>>>& read);

}  // namespace orlo::linux_backend
