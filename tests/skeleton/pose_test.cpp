/*
 * Poses a skeleton by two routes: keyframes scheduled into a 32-slot ring and interpolated at a
 * beat, or one keyframe applied directly. Both routes end in the bones' angles and in the globals
 * morphWeights and eyeOffsets. A new Skeleton copies eyeOffsets into its keyframes, so values left
 * behind by one test would reach the next; the fixture saves and restores both globals.
 */
#include <gtest/gtest.h>

#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"
#include "support/float_compare.h"
#include "quiet_skeleton.h"

using namespace qx;

namespace {

// Restores the published pose globals after a test that poses a skeleton.
class PoseGlobals : public testing::Test {
protected:
    void SetUp() override {
        std::copy(std::begin(eyeOffsets), std::end(eyeOffsets), eyes);
        std::copy(std::begin(morphWeights), std::end(morphWeights), morph);
    }
    void TearDown() override {
        std::copy(std::begin(eyes), std::end(eyes), eyeOffsets);
        std::copy(std::begin(morph), std::end(morph), morphWeights);
    }
    float eyes[4];
    float morph[15];
};

}  // namespace

TEST(ScheduleKeyframe, SlotIsFourBeatsAheadWithinTheRing) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    // Negative beats must wrap upwards: -5 + 4 = -1 is slot 31, where a plain % 32 would leave -1.
    // At the upper end 28 + 4 = 32 gives slot 0, and 40004 = 1250 * 32 + 4 gives slot 4.
    const int cases[][2] = {{-64, 4}, {-1, 3}, {-5, 31}, {0, 4}, {27, 31}, {28, 0}, {65, 5}, {40000, 4}};
    int index = 1;
    for (const auto& c : cases) {
        // Beats -64, 0 and 40000 share slot 4, so each case is checked before a later one
        // overwrites it. Multiples of 0.25 are exact floats, which permits the exact comparison.
        s.scheduleKeyframe(c[0], index, 0.25f * (index % 4));
        EXPECT_EQ(s.pose.slotKeyframes[c[1]], &s.keyframes[index]) << "beat " << c[0];
        EXPECT_EQ(s.pose.slotWeights[c[1]], 0.25f * (index % 4)) << "beat " << c[0];
        ++index;
    }
}

TEST_F(PoseGlobals, InterpolationCarriesTheGuardedTimeToLaterQuantities) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    // Every quantity of keyframe 1 is 1; the ring has it in slots 2..5 and
    // 6, so the terms of 66..69 depend on the time they see.
    Keyframe& one = s.keyframes[1];
    for (float& a : one.angles) a = 1;
    for (float& m : one.morph) m = 1;
    for (float& e : one.eyes) e = 1;
    // Keyframe 0 starts with the global eye offsets, not zeros, and would add to the eye sums.
    for (float& e : s.keyframes[0].eyes) e = 0;  // the other slots hold 0 everywhere
    for (int slot = 2; slot <= 6; ++slot) s.pose.slotKeyframes[slot] = &one;
    float values[32] = {};
    for (int slot = 2; slot <= 6; ++slot) values[slot] = 1;
    const float weights[32] = {};

    s.interpolatePose(70.0005f);
    // sampleRing writes the guarded time back into its argument, so each expectation needs its own
    // variable.
    float first = 70.0005f, later = 70.001f;
    const float firstExpected = sampleRing(values, weights, first);
    const float laterExpected = sampleRing(values, weights, later);
    ASSERT_NE(firstExpected, laterExpected);
    EXPECT_EQ(s.pose.angles[0], firstExpected);
    EXPECT_EQ(s.pose.angles[1], laterExpected);
    EXPECT_EQ(s.pose.morph[14], laterExpected);
    EXPECT_EQ(s.pose.eyes[3], laterExpected);
}

TEST_F(PoseGlobals, InterpolatedPoseIsPublishedAndPosesTheBones) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    Keyframe& k = s.keyframes[3];
    for (int q = 0; q < 75; ++q) k.angles[q] = (q % 5) - 2.0f;
    for (int m = 0; m < 15; ++m) k.morph[m] = m / 15.0f;
    for (int e = 0; e < 4; ++e) k.eyes[e] = 0.5f + e;
    // The loop counter serves as the beat; adding 4 only rotates the ring, so 32 successive beats
    // fill each slot once.
    for (int slot = 0; slot < 32; ++slot) s.scheduleKeyframe(slot, 3, 0.3f);

    s.applyInterpolatedPose(74.5f);
    for (int m = 0; m < 15; ++m) EXPECT_EQ(morphWeights[m], s.pose.morph[m]);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(eyeOffsets[e], s.pose.eyes[e]);
    for (int b = 0; b < Skeleton::boneCount; ++b) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(s.bones[b].angles[c], s.pose.angles[3 * b + c]);
    }
    // An even ring: every quantity is its value times the kernel sum.
    EXPECT_NEAR(s.pose.eyes[1], 1.5f * 0.99232f, 2e-5f);
    EXPECT_NEAR(s.pose.angles[4], 2.0f * 0.99232f, 2e-5f);
    // The bones were rebuilt with the interpolated angles.
    auto directOwner = qx::test::quietSkeleton();
    Skeleton& direct = *directOwner;
    for (int b = 0; b < Skeleton::boneCount; ++b) {
        for (int c = 0; c < 3; ++c) direct.bones[b].angles[c] = s.pose.angles[3 * b + c];
    }
    direct.computeBoneMatrices();
    qx::test::expectMatrixNear(s.bones[13].matrix, direct.bones[13].matrix, 0);
}

TEST_F(PoseGlobals, StaticKeyframePublishesItsMorphsAndEyes) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    Keyframe& k = s.keyframes[207];
    for (int m = 0; m < 15; ++m) k.morph[m] = 0.05f * m;
    // Hides the fixture's member of the same name, which still holds the saved globals for
    // TearDown.
    const float eyes[4] = {0.0125f, 0.5095f, 0.0055f, 0.508f};
    std::copy(eyes, eyes + 4, k.eyes);
    k.angles[3 * 9 + 2] = 15;
    s.currentKeyframe = 207;
    s.applyKeyframe();
    for (int m = 0; m < 15; ++m) EXPECT_EQ(morphWeights[m], 0.05f * m);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(eyeOffsets[e], eyes[e]);
    EXPECT_EQ(s.bones[9].angles[2], 15.0f);
    EXPECT_EQ(s.currentKeyframe, 207);
}
