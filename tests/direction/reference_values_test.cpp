// Exact results recorded from the native build. The 32-bit Windows build
// must reproduce them bit for bit: same rounding, same library sines.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"

using namespace qx;

TEST(ReferenceValues, TempoEstimateIsBitExact) {
    auto scene = std::make_unique<SceneContext>();
    // At 20 frames a second the window is 64, so seven cycles in 64 entries peak in bin 7, held in
    // column 2. The tempo becomes 0.01 * 7 + 0.99 * 8 = 7.99 and the beat 7.99 / 64.
    scene->framesPerSecond = 20;
    for (int j = 0; j < 128; ++j) {
        scene->energyHistory[j] = static_cast<float>(0.5 + 0.5 * std::cos(2 * 3.141592653589793 * 7 * j / 64));
    }
    scene->estimateTempo();
    const float bins[5] = {0x1.89ada8p-13f, 0x1.7b4188p-11f, 0x1.ffc5c4p-1f, 0x1.027e0cp-9f, 0x1.5b7052p-10f};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(scene->spectrumRows[0][k], bins[k]) << "bin " << k + 5;
    EXPECT_EQ(scene->tempoBin, 0x1.ff5c28p+2f);
    EXPECT_EQ(scene->beatPosition, 0x1.ff5c28p-4f);
}

TEST(ReferenceValues, LightDirectionIsBitExact) {
    gl::Recorder recorder;
    gl::setRecorder(&recorder);
    const Vector3 saved = lightDirection;
    SceneContext::applyCameraAndLight(-11, 180, 74, 0, -6);
    // EXPECT rather than ASSERT: a mismatch must not return before the global light direction and
    // recorder are put back.
    EXPECT_EQ(lightDirection.x, 0.0f);
    EXPECT_EQ(lightDirection.y, 0x1.1a40f4p-2f);
    EXPECT_EQ(lightDirection.z, 0x1.ec2a74p-1f);
    lightDirection = saved;
    gl::setRecorder(nullptr);
}
