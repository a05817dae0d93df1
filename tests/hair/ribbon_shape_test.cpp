/*
 * Sets a ribbon's three anchors directly and checks the strip of 25 nodes and 24 segments built
 * from them. The segments start out from the middle of the root edge towards the tip and are bent
 * step by step towards minus y; edge points and normals are then checked along the strip. Further
 * tests compare whole ribbons after a head matrix, after a repeated rebuild, and for anchors that
 * leave a direction or normal undefined.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "hair/hair_ribbon.h"
#include "support/float_compare.h"

using namespace qx;
using qx::test::expectVec4Near;

namespace {

// Leaves out w, which is 1 for points and would distort the length.
float length3(const Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool finite(const Vector4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Nodes of a ribbon, for comparing whole shapes.
void expectSameShape(const HairRibbon& a, const HairRibbon& b, const Vector4& offset, float tol) {
    for (int i = 0; i < a.nodeCount; ++i) {
        SCOPED_TRACE(i);
        expectVec4Near(b.left(i), a.left(i).x + offset.x, a.left(i).y + offset.y, a.left(i).z + offset.z, 1, tol);
        expectVec4Near(b.right(i), a.right(i).x + offset.x, a.right(i).y + offset.y, a.right(i).z + offset.z, 1, tol);
        // Normals are directions, so the offset is not added and w is 0.
        expectVec4Near(b.nodeNormals[i], a.nodeNormals[i].x, a.nodeNormals[i].y, a.nodeNormals[i].z, 0, tol);
    }
}

}  // namespace

TEST(RibbonShape, HangsStraightDownFromATipBelowTheRoot) {
    HairRibbon r;
    r.setAnchors({0, 0, 0}, {0.1f, 0, 0}, {0.05f, -1, 0});
    // The strip is 2.6 times as long as the distance from the root's midpoint to the tip, here 1,
    // split over 24 segments.
    EXPECT_FLOAT_EQ(r.segmentLength, 2.6f / 24);
    for (int i = 0; i < r.nodeCount - 1; ++i) expectVec4Near(r.directions[i], 0, -1, 0, 0);
    expectVec4Near(r.left(24), 0, -2.6f, 0, 1, 1e-5f);
    expectVec4Near(r.right(24), 0.1f, -2.6f, 0, 1, 1e-5f);
    for (int i = 0; i < r.nodeCount; ++i) expectVec4Near(r.nodeNormals[i], 0, 0, 1, 0);
    for (int i = 0; i < r.nodeCount; ++i) expectVec4Near(r.pull[i], 0, -9.8f, 0, 0, 0);
}

TEST(RibbonShape, BendsTowardsMinusYFromASidewaysStart) {
    HairRibbon r;
    r.setAnchors({0, 0, 0}, {0, 0, 0.1f}, {1, 0, 0.05f});
    expectVec4Near(r.directions[0], 1, 0, 0, 0);
    expectVec4Near(r.directions[1], 0.326f, -0.945f, 0, 0, 1e-3f);
    // The quotient cancels the scaling to unit length, so the bend itself can be held to a tighter
    // tolerance than the components above.
    EXPECT_NEAR(r.directions[1].y / r.directions[1].x, -2.8996f, 1e-4f);
    for (int i = 1; i < r.nodeCount - 1; ++i) {
        EXPECT_LT(r.directions[i].x, r.directions[i - 1].x) << i;
        // x has to shrink at every step, but y closes in on -1, where neighbouring values may
        // round to the same float.
        EXPECT_LE(r.directions[i].y, r.directions[i - 1].y) << i;
        EXPECT_NEAR(length3(r.directions[i]), 1.0f, 1e-6f) << i;
    }
    EXPECT_LT(r.directions[23].y, -0.99f);

    // End nodes carry their segment's normal; inner nodes average theirs and
    // come out shorter than 1 where the strip bends.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.nodeNormals[0][k], r.segmentNormals[0][k]);
        EXPECT_EQ(r.nodeNormals[24][k], r.segmentNormals[23][k]);
    }
    EXPECT_NEAR(length3(r.segmentNormals[0]), 1.0f, 1e-6f);
    // The first two directions have a cosine of about 0.326. Their normals turn by the same angle,
    // so the average has length sqrt((1 + 0.326) / 2), about 0.81.
    EXPECT_LT(length3(r.nodeNormals[1]), 0.99f);
}

TEST(RibbonShape, TranslationMovesTheShapeAndRotationReshapesIt) {
    const Vector4 left{0.1f, 0.2f, 0.3f}, right{0.3f, 0.2f, 0.2f}, tip{0.4f, 0.5f, 0.6f};
    // Never given a matrix, so it serves as the reference for both the moved and the turned
    // ribbon.
    HairRibbon still;
    still.setAnchors(left, right, tip);

    HairRibbon moved;
    moved.setAnchors(left, right, tip);
    Matrix4 shift;
    shift.loadTranslate(1.5f, -2, 0.25f);
    moved.followMatrix(shift);
    expectSameShape(still, moved, {1.5f, -2, 0.25f}, 1e-5f);
    expectVec4Near(moved.tip, 1.9f, -1.5f, 0.85f, 1, 1e-6f);

    HairRibbon turned;
    turned.setAnchors(left, right, tip);
    Matrix4 quarter;
    quarter.loadRotate(1.5707963f, 0, 0, 1);
    turned.followMatrix(quarter);
    // The root turns with the head, but the pull still points along -y.
    Vector4 turnedRoot = quarter.transform(still.left(0));
    expectVec4Near(turned.left(0), turnedRoot.x, turnedRoot.y, turnedRoot.z, 1, 1e-6f);
    Vector4 turnedEnd = quarter.transform(still.left(24));
    // Turning the finished shape would put its end here; a strip rebuilt under the unturned pull
    // must end somewhere else.
    EXPECT_GT(distance(turned.left(24), turnedEnd), 0.1f);
    EXPECT_LT(turned.directions[23].y, -0.9f);
}

TEST(RibbonShape, RebuildDependsOnTheAnchorsAlone) {
    HairRibbon r;
    r.setAnchors({0, 0, 0}, {0, 0, 0.1f}, {1, 0.3f, 0.05f});
    HairRibbon again;
    again.setAnchors({0, 0, 0}, {0, 0, 0.1f}, {1, 0.3f, 0.05f});
    // A second rebuild on top of the one from setAnchors would expose any value that accumulates
    // or depends on earlier results.
    again.rebuild();
    const int n = r.nodeCount;
    // Compared byte by byte, with no tolerance; there are 2 * n points because each node has a
    // left and a right one.
    EXPECT_EQ(0, std::memcmp(r.edgePoints, again.edgePoints, 2 * n * sizeof(Vector4)));
    EXPECT_EQ(0, std::memcmp(r.directions, again.directions, (n - 1) * sizeof(Vector4)));
    EXPECT_EQ(0, std::memcmp(r.segmentNormals, again.segmentNormals, (n - 1) * sizeof(Vector4)));
    EXPECT_EQ(0, std::memcmp(r.nodeNormals, again.nodeNormals, n * sizeof(Vector4)));
    EXPECT_EQ(r.segmentLength, again.segmentLength);
}

TEST(RibbonShape, DegenerateAnchorsGiveFiniteShapes) {
    struct Case {
        const char* what;
        Vector4 left, right, tip;
    };
    // The first case has no direction from root to tip, the second has a root edge parallel to
    // that direction and so no normal, and the third has neither. Directions must still come out
    // with length 1.
    const Case cases[] = {
        {"tip on the root midpoint", {0, 0, 0}, {0.2f, 0, 0}, {0.1f, 0, 0}},
        {"root edge along the first segment", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
        {"all anchors equal", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HairRibbon r;
        r.setAnchors(c.left, c.right, c.tip);
        for (int i = 0; i < r.nodeCount; ++i) {
            EXPECT_TRUE(finite(r.left(i)) && finite(r.right(i)) && finite(r.nodeNormals[i])) << i;
        }
        for (int i = 0; i < r.nodeCount - 1; ++i) {
            EXPECT_TRUE(finite(r.segmentNormals[i])) << i;
            EXPECT_NEAR(length3(r.directions[i]), 1.0f, 1e-6f) << i;
        }
    }
    // With no reach the ribbon collapses onto its root edge.
    HairRibbon r;
    r.setAnchors({0, 0, 0}, {0.2f, 0, 0}, {0.1f, 0, 0});
    // Zero reach times 2.6 is zero, so every node stays on the root and the last one can be
    // compared exactly.
    EXPECT_EQ(r.segmentLength, 0.0f);
    expectVec4Near(r.left(24), 0, 0, 0, 1, 0);
    expectVec4Near(r.right(24), 0.2f, 0, 0, 1, 0);
}
