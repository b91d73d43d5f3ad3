#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace orlo::testing {

// Starts a program (looked up in PATH) that ends with the test process however the test ends:
// a test that a sanitizer halts or a time limit kills must not leave its server running, holding
// the test runner's output open. The kernel ties the child to the calling thread, so call it
// from the test's own thread, not from a helper thread that ends first. Returns the child's
// pid, or -1; a program that cannot be run exits at once with 127. Its standard output and
// error go to the given descriptors where they are not -1.
inline pid_t spawnTiedChild(const char* program, const char* const argv[],
                            char* const envp[] = environ, int outputFd = -1, int errorFd = -1) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the test was already gone
    if (outputFd >= 0) ::dup2(outputFd, STDOUT_FILENO);
    if (errorFd >= 0) ::dup2(errorFd, STDERR_FILENO);
    ::execvpe(program, const_cast<char* const*>(argv), envp);
    ::_exit(127);
}

}  // namespace orlo::testing
