// Sends standard output to /dev/null for as long as it lives: the start-up
// and the frames print diagnostics, which benchmarks and tools keep off the
// terminal. Linux builds only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace qx::test {

class QuietStdout {
public:
    QuietStdout() : saved(dup(1)), quiet(open("/dev/null", O_WRONLY)) {
        std::fflush(stdout);
        dup2(quiet, 1);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(quiet);
        close(saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved, quiet;
};

}  // namespace qx::test
