#include <cmath>

#include <gtest/gtest.h>

#include "skeleton/skeleton.h"
#include "support/float_compare.h"
#include "quiet_skeleton.h"

using namespace qx;
using qx::test::expectMatrixNear;
using qx::test::expectVec4Near;

namespace {

struct Angles {
    float x, y, z;
};

// The matrix a bone without limits builds from the given angles, starting
// from the same state as `bone`.
Matrix4 unlimitedMatrix(const Bone& bone, Angles a) {
    Bone copy = bone;
    Joint end = *bone.endJoint;
    copy.endJoint = &end;
    copy.limitsEnabled = 0;
    copy.buildBoneMatrix(a.x, a.y, a.z);
    return copy.matrix;
}

}  // namespace

TEST(BoneMatrix, RootBoneAnglesAreClampedAndKeptWithinTheBudget) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    Bone& root = s.bones[24];
    // The root joint is posed away from the origin so that the pivot counts.
    const Vector4 pivot{0.02f, 0.05f, -0.01f, 1};
    struct Case {
        Angles given, equivalent;
    };
    const Case cases[] = {
        {{90, 0, 0}, {80, 0, 0}},                    // clamped to 85, then 85 * 80/85
        {{-100, 0, 0}, {-80, 0, 0}},
        {{0, 85, 0}, {0, 80, 0}},
        {{30, 30, 30}, {30 * (80.0f / 90), 30 * (80.0f / 90), 30 * (80.0f / 90)}},
        {{26.9f, 26.9f, 26.9f}, {26.9f, 26.9f, 26.9f}},  // truncated sum 78: not scaled
        {{40.9f, -40.9f, 0}, {40.9f, -40.9f, 0}},          // truncated sum 80: not scaled
        // y clamped to 85 first; the fractions do not count towards the sum
        {{-0.9f, 120, 0.9f}, {-0.9f * (80.0f / 85), 85 * (80.0f / 85), 0.9f * (80.0f / 85)}},
    };
    for (const Case& c : cases) {
        s.joints[24].posed = pivot;
        root.buildBoneMatrix(c.given.x, c.given.y, c.given.z);
        const Matrix4 limited = root.matrix;
        s.joints[24].posed = pivot;
        expectMatrixNear(limited, unlimitedMatrix(root, c.equivalent), 2e-6f);
    }
}

TEST(BoneMatrix, OtherBonesAreNotLimitedAndStoredAnglesStayAsGiven) {
    auto limitedRootOwner = qx::test::quietSkeleton();
    Skeleton& limitedRoot = *limitedRootOwner;
    limitedRoot.bones[24].angles[0] = 90;
    limitedRoot.computeBoneMatrices();
    EXPECT_EQ(limitedRoot.bones[24].angles[0], 90.0f);

    auto sOwner = qx::test::quietSkeleton();

    Skeleton& s = *sOwner;
    s.bones[11].angles[2] = 120;
    s.computeBoneMatrices();
    EXPECT_EQ(s.bones[11].angles[2], 120.0f);
    // The shoulder-to-elbow offset (0.19, 0, 0.01) turned clockwise by the
    // full 120 degrees about z (a limited bone would stop at 80).
    const Vector4 shoulder = s.bones[11].matrix.transform(s.joints[10].rest);
    const Vector4& elbow = s.joints[11].posed;
    expectVec4Near(Vector4{elbow.x - shoulder.x, elbow.y - shoulder.y, elbow.z - shoulder.z, 0}, -0.095f,
                   -0.16454482f, 0.01f, 0, 2e-6f);
}

TEST(BoneMatrix, RotationsActAboutThePosedPivotInTheOrderZThenXThenY) {
    struct Case {
        Angles thigh;
        Vector4 kneeFromHip;  // rest offset (0.02, -0.37, 0.04) turned clockwise
    };
    const Case cases[] = {
        {{0, 0, 0}, {0.02f, -0.37f, 0.04f, 0}},
        {{90, 0, 0}, {0.02f, 0.04f, 0.37f, 0}},
        {{0, 90, 0}, {-0.04f, -0.37f, 0.02f, 0}},
        {{0, 0, 90}, {-0.37f, -0.02f, 0.04f, 0}},
        {{90, 0, 90}, {-0.37f, 0.04f, 0.02f, 0}},
        {{90, 90, 90}, {-0.02f, 0.04f, -0.37f, 0}},
    };
    for (const Case& c : cases) {
        auto sOwner = qx::test::quietSkeleton();
        Skeleton& s = *sOwner;
        s.bones[2].angles[0] = c.thigh.x;
        s.bones[2].angles[1] = c.thigh.y;
        s.bones[2].angles[2] = c.thigh.z;
        s.computeBoneMatrices();
        const Vector4& hip = s.joints[1].posed;
        const Vector4& knee = s.joints[2].posed;
        // 90 degrees through 3.14159/180 leaves cosines of about 1.3e-6.
        expectVec4Near(Vector4{knee.x - hip.x, knee.y - hip.y, knee.z - hip.z, knee.w - 1}, c.kneeFromHip.x,
                       c.kneeFromHip.y, c.kneeFromHip.z, 0, 2e-6f);
        // The ankle rides along on the parent's finished matrix.
        const Vector4 ankle = s.bones[2].matrix.transform(s.joints[3].rest);
        expectVec4Near(s.joints[3].posed, ankle.x, ankle.y, ankle.z, 1, 1e-6f);
    }
}

TEST(BoneMatrix, RootBoneTurnsAboutItsPreviouslyPosedJoint) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    s.bones[24].angles[2] = 45;
    const double a = 45 * 0.01745327777777778;
    const float c = static_cast<float>(std::cos(a)), sn = static_cast<float>(std::sin(a));
    // Clockwise about z: (x, y) goes to (c x + s y, -s x + c y).
    s.computeBoneMatrices();
    // First evaluation: the pivot is the unposed (0, 0, 0, 0).
    const float x1 = sn * 0.05f, y1 = c * 0.05f;
    expectVec4Near(s.joints[24].posed, x1, y1, 0, 1, 1e-7f);
    s.computeBoneMatrices();
    // Second: about the joint's own first posed position.
    expectVec4Near(s.joints[24].posed, x1 + c * -x1 + sn * (0.05f - y1), y1 - sn * -x1 + c * (0.05f - y1), 0, 1,
                   1e-7f);
}

TEST(BoneMatrix, FaceMarkersAreNeverEvaluated) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    for (int b = 0; b < Skeleton::boneCount; ++b) s.bones[b].angles[1] = 10;
    s.computeBoneMatrices();
    const Matrix4 identity;
    for (int b = 20; b <= 23; ++b) {
        expectVec4Near(s.joints[b].posed, 0, 0, 0, 0, 0);
        expectMatrixNear(s.bones[b].matrix, identity, 0);
    }
}
