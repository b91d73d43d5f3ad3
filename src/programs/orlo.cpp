// The `orlo` command. It links nothing but the C++ runtime and hands over at once to the
// program that does the work: `orlo scan IMAGE [--json]` to the lean scanner, every other use
// (the tray application, `orlo FILE`, `orlo --version`) to the desktop program. The desktop
// program links every desktop library, which would cost the one-shot scan about as much time
// as reading a small picture.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  orlo                        start Orlo in the tray (needs an X11 desktop)\n"
    "  orlo FILE                   describe a picture with the chosen AI engine\n"
    "  orlo scan IMAGE [--json]    print the text recognised in a PNG or JPEG picture\n"
    "  orlo --version              print the version\n"
    "  orlo --help                 print this help\n"
    "\n"
    "Orlo lives in the tray and is worked with global shortcuts (Control+Alt+Shift with W, V,\n"
    "A, E, S ...) and its menu; see man orlo.\n";

// The two programs lie beside `orlo` in a build tree and in lib/orlo under an installation
// prefix, where only commands belong in bin/.
std::filesystem::path programFolder(const std::filesystem::path& self) {
    std::error_code error;
    const auto beside = self.parent_path();
    if (std::filesystem::exists(beside / "orlo-tray", error)) return beside;
    return beside.parent_path() / "lib" / "orlo";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "orlo: cannot find its own program: %s\n", error.message().c_str());
        return 127;
    }
    const bool scan = argc > 1 && std::strcmp(argv[1], "scan") == 0;
    const std::string program = (programFolder(self) / (scan ? "orlo-scan" : "orlo-tray")).string();

    // The scanner gets the words after "scan"; the desktop program every word.
    std::vector<char*> arguments{const_cast<char*>(program.c_str())};
    for (int i = scan ? 2 : 1; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "orlo: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
