// A streamed answer, framed as server-sent events or as JSON lines and cut into pieces of any
// size: the sentences to speak, the failure to say, the text for the clipboard. A failure is
// said once; nothing is spoken or said after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/ai/answer_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto format =
        (data[0] & 1) != 0 ? orlo::StreamFormat::jsonLines : orlo::StreamFormat::serverSentEvents;
    const std::size_t pieceSize = std::max<std::size_t>(1, data[1]);
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

    orlo::AnswerStream stream(format, orlo::readChatEvent);
    bool failed = false;
    const auto check = [&failed](const orlo::AnswerStream::Step& step) {
        if (failed && (step.failure || !step.sentences.empty())) std::abort();
        if (step.failure) failed = true;
    };
    while (!rest.empty()) {
        const std::size_t n = std::min(pieceSize, rest.size());
        check(stream.feed(rest.substr(0, n)));
        rest.remove_prefix(n);
    }
    check(stream.finish());
    if (stream.failed() != failed) std::abort();
    return 0;
}
