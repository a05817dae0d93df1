// For fuzz targets whose code under test may end the process by design
// (fatalError: log file, exit status 1). The target links with
// -Wl,--wrap=<fatalError's symbol> (see fuzz/CMakeLists.txt), so that such a
// call throws instead; the harness catches it and counts the input as handled.
// Destructors run on the way out, so the leak checker still sees a clean
// process.
#pragma once

namespace qx::fuzz {

struct FatalErrorReached {
    const char* message;
};

}  // namespace qx::fuzz

// The wrapped qx::fatalError(const char*).
extern "C" [[noreturn]] void __wrap__ZN2qx10fatalErrorEPKc(const char* message) {
    throw qx::fuzz::FatalErrorReached{message};
}
