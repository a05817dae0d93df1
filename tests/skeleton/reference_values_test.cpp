// Exact results recorded from the native build. The 32-bit Windows build
// must reproduce them bit for bit: same rounding, same library sines.
#include <gtest/gtest.h>

#include "quiet_skeleton.h"
#include "skeleton/skeleton.h"

using namespace qx;

TEST(ReferenceValues, RingSamplesAreBitExact) {
    float values[32] = {}, weights[32] = {};
    values[10] = 1;
    const float sharp[][2] = {{74.5f, 0x1.45f318p-1f},
                              {74.0f, 0x1.ffffc8p-1f},
                              {75.5f, -0x1.b29976p-3f},
                              {73.25f, 0x1.334f0ep-2f}};
    for (const auto& c : sharp) {
        // A copy, because sampleRing may move the time it is given: 74.0 becomes 74.001, hence a
        // result just below 1.
        float t = c[0];
        EXPECT_EQ(sampleRing(values, weights, t), c[1]) << c[0];
    }
    // Full smoothing spreads the single 1 in slot 10 to its neighbours: slot 9 becomes 1/3, which
    // is about what beat 73 (73 - 64 = 9) now reads.
    for (float& w : weights) w = 1;
    const float smooth[][2] = {{73.0f, 0x1.55b9a6p-2f}, {74.5f, 0x1.30c81ep-2f}};
    for (const auto& c : smooth) {
        float t = c[0];
        EXPECT_EQ(sampleRing(values, weights, t), c[1]) << c[0];
    }
}

TEST(ReferenceValues, BoneMatricesAndGroundingAreBitExact) {
    auto owner = qx::test::quietSkeleton();
    Skeleton& s = *owner;
    for (int b = 0; b < Skeleton::boneCount; ++b) {
        // Gives angles from -30 to 45 in steps of 7.5, all exact as floats, so the inputs add no
        // rounding of their own.
        for (int c = 0; c < 3; ++c) s.bones[b].angles[c] = 7.5f * ((b * 3 + c) % 11) - 30;
    }
    s.computeBoneMatrices();
    // Bone 19 ends the longest parent chain (24, 9, 10, 11, 12, 13, 19), so a rounding change in
    // an ancestor's matrix can show up here.
    const float fingertips[16] = {-0x1.e87c86p-1f, -0x1.d67b14p-3f, 0x1.89c348p-3f, 0, 0x1.2b6728p-2f, -0x1.b52548p-1f,
                                  0x1.b913c4p-2f,  0,               0x1.0b148cp-4f, 0x1.de62ccp-2f, 0x1.c375cap-1f,
                                  0, 0x1.ad495cp-2f, 0x1.880c46p-2f, 0x1.c43a1p-5f, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(s.bones[19].matrix.m[i], fingertips[i]) << "element " << i;
    EXPECT_EQ(s.rootOffset.x, 0x1.0bd232p-1f);
    EXPECT_EQ(s.rootOffset.y, 0x1.05ec1ep-1f);
    EXPECT_EQ(s.rootOffset.z, 0x1.d09f0cp-3f);
}
