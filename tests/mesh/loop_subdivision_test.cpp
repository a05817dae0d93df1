/*
 * Checks the positions and edge data that subdivision gives a mesh, mostly against points computed
 * from the grid's own formulas. A test writes text lines, parses them, runs one or more
 * subdivision passes, then looks up loaded vertices by number and midpoints by their two ends.
 * Passes add up on a mesh, so their number and order matter and a case that needs a fresh start
 * builds a new mesh. The per-frame smoothing is run after subdivision and is held against the
 * shape which subdivision left.
 */
#include "mesh_test_support.h"

namespace qx {
namespace {

using test::GridMesh;
using test::midpointOf;

struct Point {
    float x, y, z;
};

// Gives the position as loaded, before any smoothing. The remainder of a negative number is
// negative in C++, hence the second step: with 4 columns, -1 becomes (-1 + 4) % 4 = 3, the far
// side of the torus.
Point gridPoint(int i, int j, int columns, int rows) {
    i = (i % columns + columns) % columns;
    j = (j % rows + rows) % rows;
    return {GridMesh::x(i, j), GridMesh::y(i, j), GridMesh::z(i, j)};
}

// The fatal check leaves this helper alone when the vertex is missing: the position is not read,
// and the calling test goes on. A tolerance of 0 asks for exact equality.
void expectAt(const MeshVertex* v, Point p, const char* what, float tol = 2e-5f) {
    ASSERT_NE(v, nullptr) << what;
    EXPECT_NEAR(v->position[0], p.x, tol) << what;
    EXPECT_NEAR(v->position[1], p.y, tol) << what;
    EXPECT_NEAR(v->position[2], p.z, tol) << what;
}

// The wrapped neighbours keep their plain coordinates, so the seam pulls hard. For vertex (0, 0)
// the six neighbours have x = 1, 3, 0, 0, 1, 3, and the expected x is 0.625 * 0 + 0.0625 * 8 =
// 0.5.
TEST(LoopSubdivision, ClosedValenceSixMeshRefinedOnce) {
    const GridMesh torus{4, 4, true};
    CharacterMesh mesh;
    test::parseQuietly(mesh, torus.lines("body"));
    mesh.subdivideMesh(0);

    EXPECT_EQ(mesh.vertexStore.meshVertexCount, 16 + 48);  // one midpoint per edge
    // p computes loaded points and v finds the refined vertices. They must stay apart, because
    // subdivision has already moved the loaded vertices by the time they are compared.
    auto p = [&](int i, int j) { return gridPoint(i, j, 4, 4); };
    auto v = [&](int i, int j) { return test::vertexNumber(mesh, torus.number((i + 4) % 4, (j + 4) % 4)); };
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            // 5/8 of the vertex and 1/16 of each of its six neighbours.
            const Point around[6] = {p(i + 1, j), p(i - 1, j), p(i, j + 1), p(i, j - 1), p(i + 1, j + 1), p(i - 1, j - 1)};
            Point expected = {0.625f * p(i, j).x, 0.625f * p(i, j).y, 0.625f * p(i, j).z};
            for (const Point& q : around) {
                expected.x += 0.0625f * q.x;
                expected.y += 0.0625f * q.y;
                expected.z += 0.0625f * q.z;
            }
            EXPECT_EQ(v(i, j)->neighbourCount, 6);
            EXPECT_EQ(v(i, j)->isBoundary, 0);
            expectAt(v(i, j), expected, "vertex");

            // 3/8 of each end and 1/8 of each opposite corner, for the three
            // edges that leave (i, j) towards +x, +x+y and +y.
            struct Edge {
                int di, dj;
                int o0i, o0j, o1i, o1j;
            };
            // The opposites follow from the cells' diagonal. The edge towards +x has (i + 1, j +
            // 1) above it and (i, j - 1) below it, both offsets from (i, j). Three edges per
            // vertex visit each of the 48 edges once.
            const Edge edges[3] = {{1, 0, 0, -1, 1, 1}, {1, 1, 1, 0, 0, 1}, {0, 1, 1, 1, -1, 0}};
            for (const Edge& e : edges) {
                const Point a = p(i, j), b = p(i + e.di, j + e.dj);
                const Point o0 = p(i + e.o0i, j + e.o0j), o1 = p(i + e.o1i, j + e.o1j);
                const Point m = {0.375f * (a.x + b.x) + 0.125f * (o0.x + o1.x),
                                 0.375f * (a.y + b.y) + 0.125f * (o0.y + o1.y),
                                 0.375f * (a.z + b.z) + 0.125f * (o0.z + o1.z)};
                MeshVertex* mid = midpointOf(mesh, v(i, j), v(i + e.di, j + e.dj));
                expectAt(mid, m, "midpoint");
                // A missing midpoint has been reported by expectAt already; the test here just
                // keeps it from being dereferenced.
                if (mid) EXPECT_EQ(mid->oppositeCount(), 2);
            }
        }
    }
}

// In this 4 x 3 sheet (1, 1) and (2, 1) are the inner vertices, the other ten lie on the border. A
// border vertex keeps its two border neighbours and drops the inner ones: (1, 0) touches four
// vertices but must count 2.
TEST(LoopSubdivision, OpenBorderIsSmoothedAlongItsBoundaryNeighboursOnly) {
    const GridMesh strip{4, 3, false};
    CharacterMesh mesh;
    test::parseQuietly(mesh, strip.lines("body"));
    mesh.subdivideMesh(0);
    auto p = [&](int i, int j) { return gridPoint(i, j, 4, 3); };
    auto v = [&](int i, int j) { return test::vertexNumber(mesh, strip.number(i, j)); };

    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v(i, j)->isBoundary, (j == 1 && (i == 1 || i == 2)) ? 0 : 1) << i << j;

    struct Case {
        int i, j;            // a border vertex
        int ai, aj, bi, bj;  // its two neighbours along the border
    };
    // One case lies along a straight side and one at a corner. The weights add up to 1, 0.390625 +
    // 2 * 0.3046875, so an even row stays in place: x of (1, 0) is 0.390625 + 0.3046875 * 2 = 1.
    // The corner (0, 0) is drawn inwards to x = 0.3046875.
    for (const Case& c : {Case{1, 0, 0, 0, 2, 0}, Case{0, 0, 1, 0, 0, 1}}) {
        const Point s = p(c.i, c.j), a = p(c.ai, c.aj), b = p(c.bi, c.bj);
        const Point expected = {0.390625f * s.x + 0.3046875f * (a.x + b.x), 0.390625f * s.y + 0.3046875f * (a.y + b.y),
                                0.390625f * s.z + 0.3046875f * (a.z + b.z)};
        EXPECT_EQ(v(c.i, c.j)->neighbourCount, 2);
        expectAt(v(c.i, c.j), expected, "border vertex", 1e-5f);
    }

    // A border edge's midpoint has one opposite and sits at the plain average.
    MeshVertex* border = midpointOf(mesh, v(0, 0), v(1, 0));
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->oppositeCount(), 1);
    EXPECT_EQ(border->isBoundary, 1);
    const Point a = p(0, 0), b = p(1, 0);
    // The ends are taken as loaded, not as smoothed: x is (0 + 1) * 0.5 = 0.5 although vertex (0,
    // 0) itself has moved by now.
    expectAt(border, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}, "border midpoint", 0);
    MeshVertex* inner = midpointOf(mesh, v(1, 0), v(1, 1));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->isBoundary, 0);
    EXPECT_EQ(inner->oppositeCount(), 2);
}

TEST(LoopSubdivision, LevelsOfDetailRefineTheirGroupsToTheirDepths) {
    const char* names[8] = {"body", "hair", "clothes", "legs", "skirt", "face", "eye", "xtra"};
    struct Case {
        int levelOfDetail;
        std::vector<int32_t> selectors;
        int depth[8];
    };
    // Each selector is one pass, and depths add up: in {0, -1} the first pass takes all eight
    // groups to 1 and the second takes clothes alone on to 2. As the table has it, -2 picks the
    // first five names, -3 picks clothes, legs and skirt, and -4 picks none. The level of detail
    // itself is not passed to the mesh; it labels failures.
    const Case cases[] = {
        {1, {-3}, {0, 0, 1, 1, 1, 0, 0, 0}}, {2, {-2}, {1, 1, 1, 1, 1, 0, 0, 0}},
        {3, {0}, {1, 1, 1, 1, 1, 1, 1, 1}},  {4, {0, -1}, {1, 1, 2, 1, 1, 1, 1, 1}},
        {5, {0, -2}, {2, 2, 2, 2, 2, 1, 1, 1}}, {0, {-4}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CharacterMesh mesh;
        std::vector<std::string> lines;
        // Every group gets one triangle with three vertices of its own, so face g belongs to group
        // g and no edge is shared between groups. Group 2, for instance, uses vertices 7, 8 and 9.
        for (int g = 0; g < 8; ++g) {
            lines.push_back(test::vertexLine(float(g), 0, 0));
            lines.push_back(test::vertexLine(float(g), 1, 0));
            lines.push_back(test::vertexLine(float(g) + 0.5f, 0, 1));
            lines.push_back(std::string("g ") + names[g]);
            lines.push_back(test::faceLine(3 * g + 1, 3 * g + 2, 3 * g + 3));
        }
        test::parseQuietly(mesh, lines);
        test::captured([&] {
            for (int32_t s : c.selectors) mesh.subdivideMesh(s);
        });
        for (int g = 0; g < 8; ++g)
            EXPECT_EQ(test::treeDepth(mesh.faces[g]), c.depth[g]) << "level of detail " << c.levelOfDetail << ", " << names[g];
    }
}

TEST(LoopSubdivision, EdgesBetweenRefinedAndUnrefinedGroupsBecomeBoundaries) {
    // Column 0 of the grid is body, columns 1 and 2 face; at level of detail 2
    // only the body is refined.
    const GridMesh grid{4, 3, false};
    std::vector<std::string> lines = grid.vertexLines();
    const std::vector<std::string> faces = grid.faceLines();  // two per cell, row by row
    lines.push_back("g body");
    // A row has three cells and so six faces, the first two of them in column 0. Body therefore
    // takes faces 0, 1, 6 and 7 of the grid, which become faces 0 to 3 of the mesh, and face
    // starts at mesh face 4.
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) lines.push_back(faces[6 * j + k]);
    lines.push_back("g face");
    for (int j = 0; j < 2; ++j)
        for (int k = 2; k < 6; ++k) lines.push_back(faces[6 * j + k]);
    CharacterMesh mesh;
    test::parseQuietly(mesh, lines);
    mesh.subdivideMesh(-2);

    auto v = [&](int i, int j) { return test::vertexNumber(mesh, grid.number(i, j)); };
    EXPECT_EQ(test::treeDepth(mesh.faces[0]), 1);
    EXPECT_EQ(test::treeDepth(mesh.faces[4]), 0);
    EXPECT_EQ(v(1, 1)->isBoundary, 1);  // on the border between the groups
    EXPECT_EQ(v(2, 1)->isBoundary, 0);
    // This edge lies between a body triangle and a face triangle. When both sides are refined, as
    // in the open border test on the same grid, its midpoint has two opposites; here the unrefined
    // side adds none.
    MeshVertex* onBorder = midpointOf(mesh, v(1, 0), v(1, 1));
    ASSERT_NE(onBorder, nullptr);
    EXPECT_EQ(onBorder->oppositeCount(), 1);
    EXPECT_EQ(onBorder->isBoundary, 1);
    // Inside the unrefined face the level-1 rule finds an empty table: the
    // vertex stays where it was loaded.
    EXPECT_EQ(v(2, 1)->position[0], 2.0f);
    EXPECT_EQ(v(2, 1)->position[1], 1.0f);
    EXPECT_EQ(v(2, 1)->position[2], GridMesh::z(2, 1));
}

TEST(LoopSubdivision, PerFrameResmoothingRebuildsTheStartUpShapeFromTheLoadedVertices) {
    const GridMesh torus{6, 5, true};
    CharacterMesh mesh;
    test::parseQuietly(mesh, torus.lines("body"));
    mesh.subdivideMesh(0);
    mesh.subdivideMesh(-2);
    VertexStore& store = mesh.vertexStore;
    // A copy, since the smoothing below works on the store's own array. Each vertex takes four
    // floats there.
    std::vector<float> startUp(store.positionArray, store.positionArray + 4 * store.meshVertexCount);

    // Subdivision smoothed the loaded vertices in place, so they must go back to rest first;
    // otherwise they would be smoothed a second time. The loop ends at the first vertex of a
    // higher level, which relies on loaded vertices filling the slots before the midpoints.
    for (int32_t s = 0; s < store.meshVertexCount && store.meshVertices[s]->level == 0; ++s) {
        const float* r = store.meshVertices[s]->restPosition;
        store.meshVertices[s]->setPosition(r[0], r[1], r[2]);
    }
    mesh.refineVertices(1);
    for (int32_t i = 0; i < 4 * store.meshVertexCount; ++i)
        ASSERT_NEAR(store.positionArray[i], startUp[i], 1e-5f) << "slot " << i / 4;
}

TEST(LoopSubdivision, DegenerateAndTooDeepRefinementStayHarmless) {
    CharacterMesh mesh;
    // The face names vertex 1 twice, so its first edge runs from that vertex to itself. The
    // midpoint is still made, at the origin where vertex 1 lies, but it records no ends.
    test::parseQuietly(mesh, {"v 0 0 0", "v 1 0 0", "g body", "f 1 1 2"});
    std::string out = test::captured([&] { mesh.subdivideMesh(0); });
    EXPECT_NE(out.find("error 00005a"), std::string::npos);
    MeshVertex* onItself = mesh.faces[0].mid01;
    ASSERT_NE(onItself, nullptr);
    EXPECT_EQ(onItself->edgeEnds[0], nullptr);
    // The edge rule leaves a midpoint without ends where refinement put it.
    test::expectVec4Near(test::positionOf(onItself), 0, 0, 0, 1);
    mesh.refineVertices(0);
    test::expectVec4Near(test::positionOf(onItself), 0, 0, 0, 1);

    // Trees stop at the deepest level the neighbour tables hold.
    CharacterMesh deep;
    test::parseQuietly(deep, {"v 0 0 0", "v 1 0 0", "v 0 1 0", "g clothes", "f 1 2 3"});
    out = test::captured([&] {
        // Six passes over a clothes triangle ask for more than the tree may hold: the depth must
        // stop at 4, and the refusal must be printed.
        for (int pass = 0; pass < 6; ++pass) deep.subdivideMesh(-1);
    });
    EXPECT_EQ(test::treeDepth(deep.faces[0]), 4);
    EXPECT_NE(out.find("error 00011a\n"), std::string::npos);
}

}  // namespace
}  // namespace qx
