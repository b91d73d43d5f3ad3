// What a llama.cpp server says about itself ("/props" and "/v1/models", with any status) and
// its error answers: judged into the form the picture is sent in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ai/llama_cpp_engine.hpp"

namespace {

// The status a byte stands for: the usual answers, and none at all (a failed connection).
orlo::HttpResult answer(std::uint8_t selector, std::string_view body) {
    orlo::HttpResult result;
    switch (selector % 4) {
        case 0:
            result.status = 200;
            break;
        case 1:
            result.status = 404;
            break;
        case 2:
            result.status = 500;
            break;
        default:
            result.error = orlo::HttpError{false, "Could not connect to the server."};
    }
    result.body = std::string(body);
    return result;
}

}  // namespace

// Input: a status byte for each answer, then the "/props" body, a zero byte, the model list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view bodies(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split = bodies.find('\0');
    const std::string_view props = bodies.substr(0, split);
    const std::string_view models =
        split == std::string_view::npos ? std::string_view() : bodies.substr(split + 1);
    (void)orlo::judgeLlamaCppServer(answer(data[0], props), answer(data[1], models));
    (void)orlo::refusesPictures(answer(data[0], bodies));
    return 0;
}
