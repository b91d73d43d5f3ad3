// Ollama's "/api/show" answer about one model, with and without the families of the list:
// whether the model reads pictures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ai/ollama_engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orlo::HttpResult shown;
    shown.status = 200;
    shown.body.assign(reinterpret_cast<const char*>(data), size);
    (void)orlo::readsPictures(orlo::OllamaModel{"model", std::nullopt}, shown);
    (void)orlo::readsPictures(orlo::OllamaModel{"model", std::vector<std::string>{"clip"}}, shown);
    return 0;
}
