// Shared set-up for the fuzz targets: silence the diagnostics the loaders
// print for every record (they would drown the fuzzer's own output), and
// check invariants with a trap the fuzzer reports as a crash.
#pragma once

#include <cstdio>

namespace qx::fuzz {

inline void quietStdout() {
    if (!std::freopen("/dev/null", "w", stdout)) std::fclose(stdout);
}

#define QX_FUZZ_CHECK(condition)                                                     \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                  \
            __builtin_trap();                                                        \
        }                                                                            \
    } while (0)

}  // namespace qx::fuzz
