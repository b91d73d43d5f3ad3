// `orlo scan`: recognition of a picture file, in a program that loads only what reading needs,
// so that the one-shot command starts in a few tens of milliseconds.

#include "linux/cli/scan_command.hpp"

int main(int argc, char** argv) {
    return orlo::linux_backend::runScanCommand(argc - 1, argv + 1);
}
