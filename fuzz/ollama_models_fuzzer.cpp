// Ollama's model list: decoded strictly, then filtered to the models that read pictures.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/ai/ollama_engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        (void)orlo::imageModelNames(orlo::decodeOllamaModels(body));
    } catch (const nlohmann::json::exception&) {
        // the caller logs the list as unreadable
    }
    return 0;
}
