// The `orlo` command. It links nothing but the C++ runtime and hands over at once to the
// program beside it that does the work: `orlo scan IMAGE [--json]` to the lean scanner, every
// other use (the tray application, `orlo FILE`, `orlo --version`) to the desktop program. The
// desktop program links every desktop library, which would cost the one-shot scan about as
// much time as reading a small picture.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "orlo: cannot find its own program: %s\n", error.message().c_str());
        return 127;
    }
    const bool scan = argc > 1 && std::strcmp(argv[1], "scan") == 0;
    const std::string program = (self.parent_path() / (scan ? "orlo-scan" : "orlo-tray")).string();

    // The scanner gets the words after "scan"; the desktop program every word.
    std::vector<char*> arguments{const_cast<char*>(program.c_str())};
    for (int i = scan ? 2 : 1; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "orlo: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
