/*
 * Feeds small blocks of vertex and face records to a ribbon set and checks the vertices, ribbons
 * and printed lines that come out. The set is built before the output capture starts, so tests see
 * the loader's lines alone, and vertexAt undoes the loader's axis swap so that cases can be
 * written as stored positions. One face yields two ribbons, the stored one at index 0 and its
 * mirror image at index 1, hence the expected count of 2 for a single face.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hair/ribbon_set.h"
#include "support/float_compare.h"
#include "tests/hair/record_block.h"
#include "window/system.h"

using namespace qx;
using qx::test::expectVec4Near;
using qx::test::recordBlock;
using qx::test::StdoutCapture;

namespace {

// What loading printed after the 200 texture-offset lines of construction.
std::string load(RibbonSet& set, const std::vector<std::string>& lines) {
    std::vector<char> block = recordBlock(lines);
    StdoutCapture out;
    set.loadRibbons(block.data(), static_cast<int32_t>(lines.size()));
    return out.text();
}

// A vertex line that the loader stores at (x, y, z): the file's z is our y,
// its y our negated z.
std::string vertexAt(float x, float y, float z) {
    // The stored point (4, 6, -5) is written as "v 4 5 6".
    char line[40];
    std::snprintf(line, sizeof line, "v %g %g %g", x, -z, y);
    return line;
}

// Anchors carry w = 1, unlike the loader's vertices with w = 0; the w of p is ignored, so callers
// may leave it out.
void expectPoint(const Vector4& v, const Vector4& p) { expectVec4Near(v, p.x, p.y, p.z, 1.0f, 1e-6f); }

}  // namespace

TEST(RibbonLoading, SwapsAxesMirrorsTheSecondPassAndSwapsItsCorners) {
    RibbonSet set;
    std::string out = load(set, {"v 1 2 3", "v 4 5 6", "v 0 0 9", "f 1 2 3"});
    ASSERT_EQ(set.vertexCount, 6);
    ASSERT_EQ(set.ribbonCount, 2);
    expectVec4Near(set.vertices[0], 1, 3, -2, 0);
    // Mirrored copies follow the originals, so vertex i has its copy with negated x at i + 3.
    expectVec4Near(set.vertices[3], -1, 3, -2, 0);
    expectVec4Near(set.vertices[5], -0.0f, 9, -0.0f, 0);
    // The face (k1, k2, k3) is printed as k2, k3, k1: (0, 1, 2) as stored,
    // (3, 5, 4) mirrored.
    EXPECT_NE(out.find("1 2 0\tlengths "), std::string::npos) << out;
    // Mirroring reverses a triangle's winding; exchanging the second and third corners restores
    // it.
    EXPECT_NE(out.find("5 4 3\tlengths "), std::string::npos) << out;
    EXPECT_LT(out.find("1 2 0\t"), out.find("5 4 3\t"));
    expectVec4Near(set.vertices[1], 4, 6, -5, 0);
}

TEST(RibbonLoading, RootIsTheShortestEdgeAndTipTheOppositeCorner) {
    struct Case {
        const char* what;
        Vector4 corner[3];    // stored positions of k1, k2, k3
        int left, right, tip; // expected corners, 0-based
    };
    // d12 is the distance from k1 to k2, and so on. Going round k1, k2, k3 and back to k1, the
    // root edge runs from its right corner to its left one: edge d13 is walked from k3 to k1, so
    // k1 is left. The ties show the precedence: d23 wins over both others, and d12 wins over d13.
    const Case cases[] = {
        {"d12 shortest", {{0, 0, 0}, {1, 0, 0}, {0, 3, 0}}, 1, 0, 2},
        {"d23 shortest", {{0, 5, 0}, {1, 0, 0}, {0, 0, 0}}, 2, 1, 0},
        {"d13 shortest", {{0, 0, 0}, {0, 4, 0}, {0, 0, 1}}, 0, 2, 1},
        // No strictly shortest edge: the first tied edge in test order wins.
        {"d12 = d13 tie", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1, 0, 2},
        {"d23 = d13 tie", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}, 2, 1, 0},
        {"all three tied", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RibbonSet set;
        load(set, {vertexAt(c.corner[0].x, c.corner[0].y, c.corner[0].z),
                   vertexAt(c.corner[1].x, c.corner[1].y, c.corner[1].z),
                   vertexAt(c.corner[2].x, c.corner[2].y, c.corner[2].z), "f 1 2 3"});
        ASSERT_EQ(set.ribbonCount, 2);
        const HairRibbon& r = set.ribbons[0];
        expectPoint(r.restLeft, c.corner[c.left]);
        expectPoint(r.restRight, c.corner[c.right]);
        expectPoint(r.restTip, c.corner[c.tip]);
    }
}

// The mirrored face has k1 = (0, 0, 0), k2 = (0, 3, 0) and k3 = (-1, 0, 0). Its shortest edge is
// therefore d13 where the stored face has d12, and the shared corner at the origin changes from
// right root to left root.
TEST(RibbonLoading, MirroredRibbonExchangesLeftAndRightRoots) {
    RibbonSet set;
    std::string out = load(set, {vertexAt(0, 0, 0), vertexAt(1, 0, 0), vertexAt(0, 3, 0), "f 1 2 3"});
    ASSERT_EQ(set.ribbonCount, 2);
    const HairRibbon& stored = set.ribbons[0];
    const HairRibbon& mirrored = set.ribbons[1];
    expectPoint(stored.restLeft, {1, 0, 0});
    expectPoint(stored.restRight, {0, 0, 0});
    expectPoint(stored.restTip, {0, 3, 0});
    expectPoint(mirrored.restLeft, {0, 0, 0});
    expectPoint(mirrored.restRight, {-1, 0, 0});
    expectPoint(mirrored.restTip, {0, 3, 0});
    // Lengths are printed as d23, d12, d13. d23 is the square root of 10 in both ribbons, while
    // the corner swap exchanges the other two.
    EXPECT_NE(out.find("lengths 3.162278 \t 1.000000 \t 3.000000 \n"), std::string::npos) << out;
    EXPECT_NE(out.find("lengths 3.162278 \t 3.000000 \t 1.000000 \n"), std::string::npos) << out;
    // Each ribbon's shape is the mirror image of the other's.
    for (int i = 0; i < stored.nodeCount; ++i) {
        EXPECT_NEAR(mirrored.left(i).x, -stored.right(i).x, 1e-5f);
        EXPECT_NEAR(mirrored.left(i).y, stored.right(i).y, 1e-5f);
        EXPECT_NEAR(mirrored.left(i).z, stored.right(i).z, 1e-5f);
    }
}

TEST(RibbonLoading, FaceWithEqualFirstAndThirdNumbersHasACollapsedRoot) {
    RibbonSet set;
    // k1 and k3 coincide, so d13 = 0 is the shortest edge and k2 becomes the tip. Unlike a face
    // that repeats its middle number, this one must load.
    load(set, {vertexAt(0, 0, 0), vertexAt(0, -1, 0), "f 1 2 1"});
    ASSERT_EQ(set.ribbonCount, 2);
    const HairRibbon& r = set.ribbons[0];
    expectPoint(r.restLeft, {0, 0, 0});
    expectPoint(r.restRight, {0, 0, 0});
    expectPoint(r.restTip, {0, -1, 0});
    // A root of zero width has no normal; it stays zero rather than NaN.
    for (int i = 0; i < r.nodeCount; ++i) expectVec4Near(r.nodeNormals[i], 0, 0, 0, 0);
    expectVec4Near(r.left(24), 0, -2.6f, 0, 1, 1e-5f);
}

TEST(RibbonLoading, OtherRecordsAndVertexOnlyBlocksMakeNoRibbons) {
    RibbonSet set;
    std::string out = load(set, {"", "# note", "g hair", "s off", "v 1 2 3", "vt 0.5 0.5 0"});
    EXPECT_EQ(set.ribbonCount, 0);
    EXPECT_EQ(set.vertexCount, 4);  // "vt" counts as a vertex line
    EXPECT_EQ(out, "");
}

TEST(RibbonLoading, ConstructionDrawsOneTextureOffsetPerRibbon) {
    // Static, so that the lambda can count without a capture; it is reset below because it
    // outlives a single run of the test.
    static int draws;
    draws = 0;
    SystemHooks hooks;
    hooks.nextRandom = [] { return 1234 + draws++; };
    setSystemHooks(&hooks);
    StdoutCapture out;
    RibbonSet set;
    std::string text = out.text();
    // The hooks are a local object, so they are taken out before it goes away.
    setSystemHooks(nullptr);

    EXPECT_EQ(draws, RibbonSet::ribbonCapacity);
    // Random values 1234 and 1235 give offsets 0.0936 and 0.0940, a step of 0.0004. Comparing
    // rfind from position 0 with 0 tests for a prefix.
    EXPECT_EQ(text.rfind("left=0.093600\nleft=0.094000\n", 0), 0u) << text.substr(0, 80);
    size_t lines = 0;
    for (size_t p = text.find("left="); p != std::string::npos; p = text.find("left=", p + 1)) ++lines;
    EXPECT_EQ(lines, 200u);

    const HairRibbon& r = set.ribbons[0];
    EXPECT_FLOAT_EQ(r.texCoords[0], 0.0936f);
    // The right edge's first coordinate lies 0.6 beyond the left edge's.
    EXPECT_FLOAT_EQ(r.texCoords[2], 0.6936f);
    EXPECT_FLOAT_EQ(r.texCoords[1], 0.0f);
    EXPECT_FLOAT_EQ(r.texCoords[4 * 24 + 3], 0.97f);
    // Placeholder anchors until loading replaces them.
    expectPoint(r.restLeft, {0, 0, -0.2f});
    expectPoint(r.restTip, {0.2f, 0.2f, 0});
}
