/*
 * Checks what a Skeleton holds straight after construction, before any pose is applied: cleared
 * bones and ring, the links between bones and joints, and the rest positions. The links decide the
 * geometry, since a bone's segment runs from its parent's end joint to its own, and the distance
 * test measures against those rest segments. Each test builds its own skeleton, so none depends on
 * another's changes.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"
#include "support/float_compare.h"
#include "quiet_skeleton.h"

using namespace qx;
using qx::test::expectVec4Near;

TEST(Skeleton, FreshSkeletonIsAtRestWithAnEmptyRing) {
    const float savedEyes[4] = {eyeOffsets[0], eyeOffsets[1], eyeOffsets[2], eyeOffsets[3]};
    const float eyes[4] = {0.02f, 0.52f, 0.03f, 0.53f};
    // The constructor reads these globals, so they are set before it runs. They are put back
    // before the first ASSERT, which could leave the test early and skip the restore.
    for (int i = 0; i < 4; ++i) eyeOffsets[i] = eyes[i];
    qx::test::StdoutCapture out;
    auto sOwner = std::make_unique<Skeleton>();
    Skeleton& s = *sOwner;
    EXPECT_EQ(out.text(), "creating skeleton");
    for (int i = 0; i < 4; ++i) eyeOffsets[i] = savedEyes[i];

    const Matrix4 identity;
    for (int b = 0; b < Skeleton::boneCount; ++b) {
        for (int i = 0; i < 16; ++i) EXPECT_EQ(s.bones[b].matrix.m[i], identity.m[i]) << "bone " << b;
        EXPECT_EQ(s.bones[b].limitsEnabled, b == 24 ? 1 : 0) << "bone " << b;
        // The posed positions start with w = 0 as well, unlike the rest positions, whose w is 1.
        expectVec4Near(s.joints[b].posed, 0, 0, 0, 0, 0);
        expectVec4Near(s.previousPosed[b], 0, 0, 0, 0, 0);
        EXPECT_EQ(s.joints[b].rest.w, 1.0f);
    }
    expectVec4Near(s.rootOffset, 0, 0, 0, 0, 0);
    EXPECT_EQ(s.currentKeyframe, 0);
    for (int k = 0; k < Skeleton::keyframeCount; ++k) {
        // ASSERT stops at the first wrong keyframe instead of printing a failure for each value of
        // each one.
        for (float a : s.keyframes[k].angles) ASSERT_EQ(a, 0.0f) << "keyframe " << k;
        ASSERT_EQ(s.keyframes[k].followUp, -1);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(s.keyframes[k].eyes[i], eyes[i]);
    }
    for (int slot = 0; slot < 32; ++slot) {
        // An empty slot points to keyframe 0 with weight 0 and is never null here, so a fresh ring
        // can be sampled before anything is scheduled.
        EXPECT_EQ(s.pose.slotKeyframes[slot], &s.keyframes[0]);
        EXPECT_EQ(s.pose.slotWeights[slot], 0.0f);
    }
}

TEST(Skeleton, HierarchyLinksEveryBoneToItsParentsEndJoint) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    // bone, parent (-1 none); the start joint is the parent's end joint.
    const int parents[][2] = {{24, -1}, {1, 24}, {2, 1},   {3, 2},   {4, 3},   {5, 24},  {6, 5},
                              {7, 6},   {8, 7},  {9, 24},  {10, 9},  {11, 10}, {12, 11}, {13, 12},
                              {19, 13}, {14, 9}, {15, 14}, {16, 15}, {17, 16}, {18, 17}, {0, 9},
                              {20, 0},  {21, 0}, {22, 0},  {23, 0}};
    for (const auto& p : parents) {
        const Bone& b = s.bones[p[0]];
        EXPECT_EQ(b.endJoint, &s.joints[p[0]]) << "bone " << p[0];
        if (p[1] < 0) {
            EXPECT_EQ(b.parent, nullptr);
            // The root has no parent to start from, so its start and end are both joint 24 and its
            // segment has zero length.
            EXPECT_EQ(b.startJoint, &s.joints[24]);
        } else {
            EXPECT_EQ(b.parent, &s.bones[p[1]]) << "bone " << p[0];
            EXPECT_EQ(b.startJoint, &s.joints[p[1]]) << "bone " << p[0];
        }
    }
    expectVec4Near(s.joints[24].rest, 0, 0.05f, 0, 1, 0);
    expectVec4Near(s.joints[4].rest, 0.07f, -0.829f, 0.16f, 1, 0);
    expectVec4Near(s.joints[21].rest, -0.037f, 0.597f, 0.0812f, 1, 0);
}

TEST(Skeleton, MinusXSideMirrorsThePlusXSide) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    // Joints 0, 9 and 24 have no partner and are left out; the other 22 form these pairs.
    const int pairs[][2] = {{1, 5},   {2, 6},   {3, 7},   {4, 8},   {10, 14}, {11, 15},
                            {12, 16}, {13, 17}, {19, 18}, {22, 20}, {23, 21}};
    for (const auto& p : pairs) {
        const Vector4& a = s.joints[p[0]].rest;
        const Vector4& b = s.joints[p[1]].rest;
        // Negating a float is exact, so the mirrored coordinates can be compared without a
        // tolerance.
        EXPECT_EQ(a.x, -b.x) << p[0] << " and " << p[1];
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
    }
}

TEST(Bone, SegmentDistanceMeasuresToTheNearestPointOfTheRestSegment) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    struct Case {
        int bone;
        Vector4 point;
        float expected;
    };
    // Bone 9 runs from (0, 0.05, 0) to (0, 0.4, 0); bone 24 has zero length.
    const Case cases[] = {
        {9, {0.1f, 0.2f, 0, 1}, 0.1f},          // beside the segment
        {9, {0, 0.5f, 0, 1}, 0.1f},             // beyond the end joint
        {9, {0.03f, 0.01f, 0, 1}, 0.05f},       // before the start joint: to the start
        {24, {0.03f, 0.09f, 0, 1}, 0.05f},      // zero length: to the joint
        {2, {0.08f, -0.32f, 0.04f, 1}, 0.0f},   // on the knee
    };
    for (const Case& c : cases) {
        // For bone 9 the point (0.03, 0.01, 0) lies below the start at y = 0.05, so the distance
        // is sqrt(0.03² + 0.04²) = 0.05; measured to the endless line it would be 0.03.
        EXPECT_NEAR(s.bones[c.bone].segmentDistance(c.point), c.expected, 1e-6f) << "bone " << c.bone;
    }
}
