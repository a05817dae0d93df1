// The tempo window: how many frames of energy the tempo estimate transforms.
#pragma once

#include <cstdint>

namespace qx {

// About 3.2 seconds of frames at the given rate, within 32 .. 256. A rate
// that gives no representable frame count (infinite, not a number, or
// beyond 32-bit range, as after a frame that took no time) gives 32.
int32_t tempoWindow(float framesPerSecond);

}  // namespace qx
