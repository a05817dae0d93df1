/*
 * Checks how the text records of a mesh become vertices, named groups and triangles, and which
 * lines are refused. A test feeds lines through the parser, with the printed output captured or
 * silenced, and then reads the mesh's tables. Vertex numbers in a face line count from 1 within
 * their block, so a later block must be given the count which the earlier one returned. Vertices
 * have to be read before the faces that name them, and a face joins the group opened last.
 * Refusals show in the output as error lines while parsing goes on.
 */
#include "mesh_test_support.h"

namespace qx {
namespace {

using test::parseCaptured;
using test::parseQuietly;

// Pointers are compared, not coordinates: a triangle must share its corners' own position storage,
// so that it follows when a vertex is moved.
void expectCorners(const SubdivTriangle& t, const MeshVertex* a, const MeshVertex* b, const MeshVertex* c) {
    EXPECT_EQ(t.corner0, a);
    EXPECT_EQ(t.corner1, b);
    EXPECT_EQ(t.corner2, c);
    EXPECT_EQ(t.position1, b->position);
    EXPECT_EQ(t.position2, c->position);
    EXPECT_EQ(t.position0, a->position);
}

TEST(MeshParser, PrintsEveryRecordAndReadsVertexGroupAndFaceLines) {
    CharacterMesh mesh;
    int32_t count = 0;
    const std::string out = parseCaptured(mesh,
                                          {"# made by hand", "v 1 2 3", "vn 0 0 1", "vt 0.5 0.25", "v -1 0 4.5",
                                           "g face_front", "f 1 2 3", "f 3 2 1 -1", ""},
                                          0, &count);
    // Finding the text at position 0 means that the output starts with it. Each record is echoed
    // after its number, even the comment and the normal line that add nothing to the mesh.
    EXPECT_EQ(out.rfind("lineCounter=0\n# made by hand\nlineCounter=1\nv 1 2 3\nlineCounter=2\n", 0), 0u);
    EXPECT_NE(out.find("lineCounter=8\n\n"), std::string::npos);
    EXPECT_EQ(count, 3);  // the normal line is skipped, the texture line is a vertex
    test::expectVec4Near(test::positionOf(test::vertexNumber(mesh, 1)), 1, 2, 3, 1);
    test::expectVec4Near(test::positionOf(test::vertexNumber(mesh, 2)), 0.5f, 0.25f, 0, 1);
    MeshVertex* v3 = test::vertexNumber(mesh, 3);
    EXPECT_EQ(v3->restPosition[0], -1.0f);
    EXPECT_EQ(v3->restPosition[2], 4.5f);
    EXPECT_EQ(v3->restPosition[3], 1.0f);
    EXPECT_EQ(v3->morphedRest.z, 4.5f);

    EXPECT_EQ(mesh.groupCount, 1);
    EXPECT_STREQ(mesh.groupNames[0], "face_front");
    // Entry g + 1 is where group g ends, so group 0 holds faces 0 and 1.
    EXPECT_EQ(mesh.groupBounds[1], 2);
    ASSERT_EQ(mesh.faceCount, 2);  // a fourth number of -1 makes a triangle
    expectCorners(mesh.faces[0], test::vertexNumber(mesh, 1), test::vertexNumber(mesh, 2), v3);
    expectCorners(mesh.faces[1], v3, test::vertexNumber(mesh, 2), test::vertexNumber(mesh, 1));
    EXPECT_EQ(mesh.faces[0].store, &mesh.vertexStore);
    // Face groups mark their corners for morphing.
    EXPECT_EQ(v3->hasMorph, 1);
}

// Slots 0 to 3 belong to the first block and 4 to 6 to the second. A repeated vertex still uses up
// a slot, which keeps the numbering of later vertices in step with the text.
TEST(MeshParser, SecondBlockCountsFromItsOwnFirstVertexAndMergesAcrossBlocks) {
    CharacterMesh mesh;
    int32_t first = 0, second = 0;
    const std::string out1 =
        parseCaptured(mesh, {"v 1 0 0", "v 0 1 0", "v 0 0 1", "v 1 0 0", "g face", "f 1 2 3"}, 0, &first);
    EXPECT_EQ(first, 4);  // the repeated vertex left a placeholder at the origin in slot 3
    const std::string out2 = parseCaptured(
        mesh, {"v 0 1 0", "v 0 0 0", "v 2 2 2", "g body", "f 1 2 3", "f 4 1 2"}, first, &second);
    EXPECT_EQ(second, 7);
    EXPECT_EQ(mesh.vertexOffset, 4);

    auto countOf = [](const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(countOf(out1, "reduced one\n"), 1u);
    // Both its vertex 1, equal to slot 1, and its origin vertex, equal to the placeholder in slot
    // 3, count as repeats.
    EXPECT_EQ(countOf(out2, "reduced one\n"), 2u);
    // The second block's "f 4 1 2" names a vertex it never read: refused.
    EXPECT_EQ(countOf(out2, "error 00009a\n"), 1u);

    VertexStore& store = mesh.vertexStore;
    ASSERT_EQ(mesh.faceCount, 2);
    // Its vertex 1 repeats the first block's vertex 2; its origin vertex takes
    // over the first placeholder, which then is an ordinary vertex.
    expectCorners(mesh.faces[1], store.meshVertices[1], store.meshVertices[3], store.meshVertices[6]);
    test::expectVec4Near(test::positionOf(store.meshVertices[3]), 0, 0, 0, 1);
    // Number 4 of the first block repeats its number 1, so slot 3 still leads to the vertex of
    // slot 0 when looked up by index, although the placeholder itself is now in use as the origin.
    EXPECT_EQ(store.indexedVertex(0), store.indexedVertex(3));
}

// Group g covers the faces from bound g up to, but not including, bound g + 1. The loose face 0
// falls into body, which gives body faces 0 and 1 and legs face 2.
TEST(MeshParser, GroupBoundsIncludeFacesBeforeTheFirstGroupLine) {
    CharacterMesh mesh;
    parseQuietly(mesh, {"v 0 0 0", "v 1 0 0", "v 0 1 0", "v 1 1 0", "f 1 2 3", "g body", "f 2 4 3", "g legs",
                        "f 1 3 4"});
    EXPECT_EQ(mesh.groupCount, 2);
    EXPECT_EQ(mesh.groupBounds[0], 0);
    EXPECT_EQ(mesh.groupBounds[1], 2);
    EXPECT_EQ(mesh.groupBounds[2], 3);

    // Faces that a second block holds before its first group line extend the
    // first block's last group.
    parseQuietly(mesh, {"v 5 5 5", "v 6 5 5", "v 5 6 5", "f 1 2 3", "g skirt", "f 1 3 2"}, 4);
    EXPECT_EQ(mesh.groupCount, 3);
    // Face 3 came before the skirt line and moves the end of legs from 3 to 4; face 4 is the
    // skirt's.
    EXPECT_EQ(mesh.groupBounds[2], 4);
    EXPECT_EQ(mesh.groupBounds[3], 5);

    CharacterMesh ungrouped;
    parseQuietly(ungrouped, {"v 0 0 0", "v 1 0 0", "v 0 1 0", "f 1 2 3"});
    // With no group to hold it, the face leaves both bounds at 0.
    EXPECT_EQ(ungrouped.groupCount, 0);
    EXPECT_EQ(ungrouped.groupBounds[0], 0);
    EXPECT_EQ(ungrouped.groupBounds[1], 0);
}

// Corners are in the order of the face line. The expected value is 1 for a split along corners 1-3
// and 0 for one along 2-4.
struct QuadCase {
    const char* what;
    float x[4], y[4];
    int32_t expected;
};

// Off the axis, the chosen diagonal climbs away from x = 0. In the first case 1-3 runs from (1, 0)
// to (2, 1), and in its mirror image from (-1, 0) to (-2, 1). The third case lists the same square
// from another corner, so the same diagonal is now 2-4 and the answer turns to 0.
TEST(MeshParser, QuadDiagonalFollowsTheSideOfTheBody) {
    const QuadCase cases[] = {
        {"+x side, rising 1-3", {1, 2, 2, 1}, {0, 0, 1, 1}, 1},
        {"its mirror image", {-1, -2, -2, -1}, {0, 0, 1, 1}, 1},
        {"+x side, rising 2-4", {1, 1, 2, 2}, {1, 0, 0, 1}, 0},
        {"its mirror image", {-1, -1, -2, -2}, {1, 0, 0, 1}, 0},
        {"on x = 0, different slopes", {0, 0, 0, 0}, {1, -1, 0, 0}, 1},
        {"on x = 0, equal slopes", {0, 0, 0, 0}, {1, 1, 0, 0}, 0},
    };
    CharacterMesh mesh;
    for (const QuadCase& c : cases) {
        float p[4][4];
        for (int k = 0; k < 4; ++k) {
            p[k][0] = c.x[k];
            p[k][1] = c.y[k];
            p[k][2] = 0;
            p[k][3] = 1;
        }
        int32_t result = -1;
        test::captured([&] { result = mesh.chooseQuadDiagonal(p[0], p[1], p[2], p[3]); });
        EXPECT_EQ(result, c.expected) << c.what;
    }
    // Only a corner 1 farthest from x = 0 is reported, with |x1| and |x2|.
    float a[4] = {-3, 0, 0, 1}, b[4] = {1, 1, 0, 1}, c[4] = {2, 2, 0, 1}, d[4] = {0, 2, 0, 1};
    // Here |x| is 3, 1, 2, 0, so corner 1 is the farthest. The next call starts the same quad at
    // b, where |x| is 1, and must print nothing.
    EXPECT_EQ(test::captured([&] { mesh.chooseQuadDiagonal(a, b, c, d); }), "3.000000 1.000000\n");
    EXPECT_EQ(test::captured([&] { mesh.chooseQuadDiagonal(b, c, d, a); }), "");
}

TEST(MeshParser, QuadsSplitIntoTwoTrianglesKeepingTheirOrientation) {
    CharacterMesh mesh;
    parseQuietly(mesh, {"v 1 0 0", "v 2 0 0", "v 2 1 0", "v 1 1 0", "g body", "f 1 2 3 4", "f 4 1 2 3"});
    ASSERT_EQ(mesh.faceCount, 4);
    // Entry 0 stays null, so that v[n] is the vertex which the face lines call n.
    MeshVertex* v[5] = {nullptr};
    for (int n = 1; n <= 4; ++n) v[n] = test::vertexNumber(mesh, n);
    // Along 1-3: (1, 3, 4), then (3, 1, 2).
    expectCorners(mesh.faces[0], v[1], v[3], v[4]);
    expectCorners(mesh.faces[1], v[3], v[1], v[2]);
    // The same quad started at corner 4 splits along its 2-4 diagonal:
    // (2, 4, 1), then (4, 2, 3) in the line's own numbering.
    expectCorners(mesh.faces[2], v[1], v[3], v[4]);
    expectCorners(mesh.faces[3], v[3], v[1], v[2]);
}

TEST(MeshParser, FaceLinesNamingNoVertexReadSoFarAreRefused) {
    // In turn: zero, a negative number, one past the three vertices read, a fourth number of 0, a
    // fourth of -2, two numbers and none. Of the negative values, -1 in fourth place is the one
    // that is accepted, as the mark of a triangle.
    const char* badLines[] = {"f 0 1 2", "f 1 -2 3", "f 1 2 4", "f 1 2 3 0", "f 1 2 3 -2", "f 1 2", "f"};
    for (const char* line : badLines) {
        CharacterMesh mesh;
        const std::string out = parseCaptured(mesh, {"v 0 0 0", "v 1 0 0", "v 0 1 0", "g body", line});
        EXPECT_NE(out.find("error 00009a\n"), std::string::npos) << line;
        EXPECT_EQ(mesh.faceCount, 0) << line;
    }
}

// The tables hold 20 groups and 2000 faces. Four vertices, 21 group lines and 1999 triangles make
// records 0 to 2023, so the quad is record 2024, the triangle that still fits 2025 and the refused
// one 2026.
TEST(MeshParser, FullFaceAndGroupTablesRefuseFurtherLines) {
    CharacterMesh mesh;
    std::vector<std::string> lines = {"v 0 0 0", "v 1 0 0", "v 0 1 0", "v 1 1 0"};
    for (int g = 0; g < CharacterMesh::groupCapacity + 1; ++g) lines.push_back("g body" + std::to_string(g));
    for (int f = 0; f < CharacterMesh::faceCapacity - 1; ++f) lines.push_back("f 1 2 3");
    lines.push_back("f 1 2 3 4");  // needs two slots, one is left
    lines.push_back("f 2 4 3");
    lines.push_back("f 2 4 3");
    const std::string out = parseCaptured(mesh, lines);
    EXPECT_EQ(mesh.groupCount, CharacterMesh::groupCapacity);
    EXPECT_STREQ(mesh.groupNames[19], "body19");
    EXPECT_NE(out.find("g body20\nerror 00008a\n"), std::string::npos);
    EXPECT_EQ(mesh.faceCount, CharacterMesh::faceCapacity);
    // The last slot must hold the triangle that starts at vertex 2. Had the quad been stored by
    // half, a corner of its own would be found here.
    EXPECT_EQ(mesh.faces[1999].corner0, test::vertexNumber(mesh, 2));
    EXPECT_NE(out.find("f 1 2 3 4\nerror 00007a\n"), std::string::npos);
    EXPECT_NE(out.find("f 2 4 3\nlineCounter=2026\nf 2 4 3\nerror 00007a\n"), std::string::npos);
    // The bound after the last of the 20 groups needs a 21st entry. The refused group line opens
    // nothing, so the faces after it go to body19.
    EXPECT_EQ(mesh.groupBounds[20], CharacterMesh::faceCapacity);
}

TEST(MeshParser, GroupNamesAndRecordsAreReadWithinTheirSlots) {
    CharacterMesh mesh;
    const std::string longName(60, 'c');
    mesh.parseMeshLine(("g " + longName).c_str());
    // A name slot takes 49 characters and a zero byte. The empty name after it shows that the
    // other 11 characters did not spill into the next slot.
    EXPECT_EQ(std::string(mesh.groupNames[0]), longName.substr(0, 49));
    EXPECT_EQ(mesh.groupNames[1][0], '\0');

    // A record that lacks its zero byte ends with the record.
    std::vector<char> block(2 * CharacterMesh::recordSize, 'x');
    // The text is exactly 40 characters, so its zero byte is not copied and the next record
    // follows directly. Read as a plain string, the name would run on into "v 1 2 3". The block is
    // filled by hand because recordBlock keeps a zero at the end of each record.
    std::memcpy(block.data(), "g clothes_and_a_name_long_enough_to_fill", 40);
    std::memcpy(block.data() + 40, "v 1 2 3", 8);
    std::string out;
    {
        test::StdoutCapture capture;
        mesh.parseMeshBlock(block.data(), 2, 0);
        out = capture.text();
    }
    EXPECT_STREQ(mesh.groupNames[1], "clothes_and_a_name_long_enough_to_fill");
    EXPECT_NE(out.find("lineCounter=0\ng clothes_and_a_name_long_enough_to_fill\nlineCounter=1\n"),
              std::string::npos);
    EXPECT_EQ(mesh.vertexStore.meshVertexCount, 1);
}

}  // namespace
}  // namespace qx
