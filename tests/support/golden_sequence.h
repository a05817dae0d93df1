// The fixed run of the golden pictures (tests/scene/golden/), shared by the
// native test and the web page's test so that both draw the same frames: a
// 200 x 200 window, a fixed seed, a virtual clock at 17 ms a frame, and a
// synthetic energy sequence.
#pragma once

#include <cstdint>

namespace qx::test::golden {

constexpr int side = 200;
constexpr int frameMs = 17;
constexpr int64_t timeOfDay = 20261222;
constexpr int32_t startClock = 1000;
constexpr int lastFrame = 200;  // the pictures are frames 1 and 200

// A steady groove at about 2 beats per second at 60 frames per second, with
// louder accents, a quiet stretch and a burst: every move class is reached.
inline float syntheticEnergy(int frame) {
    const int phase = frame % 30;
    float e = 0.25f + (phase < 4 ? 2.0f : 0.0f) + 0.05f * static_cast<float>(frame % 7);
    if (frame >= 90 && frame < 120) e = 0.05f;
    if (frame >= 150 && frame < 160) e = 6.0f;
    return e;
}

}  // namespace qx::test::golden
