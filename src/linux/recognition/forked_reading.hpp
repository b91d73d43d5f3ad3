#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "linux/recognition/tesseract_engine.hpp"

namespace orlo::linux_backend {

// What one reader makes of job `index`.
using ReadJob = std::function<std::vector<ReadPhrase>(TesseractEngine&, std::size_t index)>;

// Runs every job with one loaded engine, shared with `copies` forked copies of this process
// that take jobs from the same counter: a second engine would cost as much again to load as a
// window costs to read. For a one-shot process only: the copies keep just the calling thread,
// so jobs may use nothing that another thread holds, and the engine's first user must be done.
// A job whose copy ended before handing it over stays empty; so does a job that threw.
std::vector<std::optional<std::vector<ReadPhrase>>> readInForkedCopies(TesseractEngine& engine,
                                                                       std::size_t jobs,
                                                                       const ReadJob& job,
                                                                       std::size_t copies);

}  // namespace orlo::linux_backend
