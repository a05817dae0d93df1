#include <gtest/gtest.h>

#include "skeleton/skeleton.h"
#include "support/float_compare.h"
#include "quiet_skeleton.h"

using namespace qx;
using qx::test::expectVec4Near;

namespace {

// Every joint posed at height 1 except `lowest`, which moves from `before`
// to `after` between two evaluations; the markers 20..23 never leave 0, so
// they are lifted too to keep them out of the way.
void placeJoints(Skeleton& s, int lowest, Vector4 before, Vector4 after) {
    for (int k = 0; k < Skeleton::boneCount; ++k) {
        s.previousPosed[k] = Vector4{0, 1, 0, 1};
        s.joints[k].posed = Vector4{0, 1, 0, 1};
    }
    s.previousPosed[lowest] = before;
    s.joints[lowest].posed = after;
}

}  // namespace

TEST(GroundRoot, PlantsTheLowestJointAndDampsStepsOutsideTheCentre) {
    struct Case {
        const char* what;
        float offsetX, offsetZ;
        float beforeX, afterX, beforeZ, afterZ;
        float expectedX, expectedZ;
    };
    const Case cases[] = {
        {"centre: full step back", 0, 0, 0.1f, 0.05f, 0, -0.02f, 0.05f, 0.02f},
        {"outside, leading out: damped by 1 - r", 0.5f, 0, 0.0f, -0.1f, 0, 0, 0.55f, 0},
        {"outside, leading in: not damped", 0.5f, 0, 0.0f, 0.1f, 0, 0, 0.4f, 0},
        {"outside on -x, leading out", -0.5f, 0, 0.1f, 0.2f, 0, 0, -0.55f, 0},
        {"beyond r = 1 the step reverses", 1.5f, 0, 0.0f, -0.1f, 0, 0, 1.45f, 0},
        {"r counts both axes: h = 0", 0.6f, 0.8f, 0.0f, -0.1f, 0.0f, -0.1f, 0.6f, 0.8f},
        {"inside the zone on x, outside on z", 0.05f, -0.3f, 0, 0, 0, 0.1f, 0.05f, -0.3f - 0.1f * (1 - 0.30413812f)},
    };
    for (const Case& c : cases) {
        auto sOwner = qx::test::quietSkeleton();
        Skeleton& s = *sOwner;
        s.rootOffset = Vector4{c.offsetX, 0.7f, c.offsetZ, 0};
        placeJoints(s, 3, Vector4{c.beforeX, -0.2f, c.beforeZ, 1}, Vector4{c.afterX, -0.25f, c.afterZ, 1});
        s.groundRoot();
        EXPECT_NEAR(s.rootOffset.x, c.expectedX, 1e-6f) << c.what;
        EXPECT_NEAR(s.rootOffset.z, c.expectedZ, 1e-6f) << c.what;
        EXPECT_EQ(s.rootOffset.y, 0.25f) << c.what;
        EXPECT_EQ(s.rootOffset.w, 0.0f) << c.what;
    }
}

TEST(GroundRoot, TiesGoToTheLowerJointAndTheMarkersTakePartAtHeightZero) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    placeJoints(s, 7, Vector4{0.3f, -0.5f, 0, 1}, Vector4{0.2f, -0.5f, 0, 1});
    s.previousPosed[3] = Vector4{0.0f, -0.5f, 0, 1};
    s.joints[3].posed = Vector4{0.05f, -0.5f, 0, 1};
    s.groundRoot();
    EXPECT_NEAR(s.rootOffset.x, -0.05f, 1e-7f);  // joint 3's motion, not joint 7's

    // A pose floating above the floor: the markers, never posed, are lowest.
    auto floatingOwner = qx::test::quietSkeleton();
    Skeleton& floating = *floatingOwner;
    placeJoints(floating, 2, Vector4{0, 1, 0, 1}, Vector4{0.3f, 1, 0, 1});
    for (int k = 20; k <= 23; ++k) floating.joints[k].posed = floating.previousPosed[k] = Vector4{};
    floating.groundRoot();
    expectVec4Near(floating.rootOffset, 0, 0, 0, 0, 0);
}

TEST(GroundRoot, StaticKeyframeKeepsOnlyTheLift) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    s.rootOffset = Vector4{0.3f, 0, -0.2f, 0};
    s.currentKeyframe = 5;
    s.applyKeyframe();
    // At rest the toes (joints 4 and 8, tie to 4) are lowest at -0.829.
    expectVec4Near(s.rootOffset, 0, 0.829f, 0, 0, 0);

    // A lowest joint that does not move leaves the drift alone.
    s.rootOffset.x = 0.3f;
    s.rootOffset.z = -0.2f;
    s.bones[2].angles[0] = -20;
    s.computeBoneMatrices();
    const Vector4 first = s.rootOffset;
    s.computeBoneMatrices();
    EXPECT_EQ(s.rootOffset.x, first.x);
    EXPECT_EQ(s.rootOffset.z, first.z);
    EXPECT_EQ(s.rootOffset.y, first.y);
}
