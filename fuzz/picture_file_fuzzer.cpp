// A picture file handed to `orlo scan` or `orlo FILE`: the size check, the decoding and the
// conversion to the RGBA image the recognition reads.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "linux/recognition/image_file.hpp"

namespace {

const std::filesystem::path& inputFile() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orlo-picture-fuzz-" + std::to_string(getpid()));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string refusal;
    (void)orlo::linux_backend::loadImageFile(inputFile(), &refusal);
    return 0;
}
