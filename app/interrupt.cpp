#include "app/interrupt.h"

#include <csignal>

namespace qx {

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void noteInterrupt(int) { requested = 1; }

}  // namespace

// SDL installs its own handler only where none is set, so this one stays.
void catchInterrupts() {
    std::signal(SIGINT, noteInterrupt);
    std::signal(SIGTERM, noteInterrupt);
}

bool interruptRequested() { return requested != 0; }

}  // namespace qx
