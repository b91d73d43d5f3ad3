// The stored shortcut list and the defaults file: decoded, and what decodes is encoded again
// and must decode to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/shortcuts/shortcut.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = orlo::decodeShortcuts(text);
    if (!decoded) return 0;
    const auto encoded = orlo::encodeShortcuts(*decoded);
    if (!encoded) return 0;  // a label that is not UTF-8 is refused, not written
    const auto again = orlo::decodeShortcuts(*encoded);
    if (!again || *again != *decoded) std::abort();
    return 0;
}
