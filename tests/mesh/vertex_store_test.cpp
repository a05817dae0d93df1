/*
 * Checks the bookkeeping under the mesh: how a VertexStore hands out slots and merges equal
 * positions, and how a MeshVertex fills its fixed-size tables of neighbours, face normals,
 * opposites and edge ends. A loaded vertex takes its slot first and gets its position from the
 * caller's setPosition, which later lookups then compare against. Overflow is reported on standard
 * output and leaves the tables as they were, so the tests capture the text and then look at the
 * counts. An edge asked for in the wrong order ends the process instead.
 */
#include <cmath>
#include <cstring>

#include "mesh_test_support.h"

namespace qx {
namespace {

using test::captured;

TEST(VertexStore, ExactDuplicatesMergeIntoOneVertexWithAPlaceholder) {
    VertexStore store(16);
    MeshVertex* first = store.addLoadedVertex(0.5f, 1.0f, 2.0f);
    first->setPosition(0.5f, 1.0f, 2.0f);
    MeshVertex* again = nullptr;
    const std::string out = captured([&] { again = store.addLoadedVertex(0.5f, 1.0f, 2.0f); });
    EXPECT_EQ(out, "reduced one\n");
    EXPECT_EQ(again, first);
    // The duplicate still uses up a slot and an index-map entry, so face lines can go on counting
    // every vertex line. The map entry leads to the first vertex, not to the placeholder.
    EXPECT_EQ(store.meshVertexCount, 2);
    EXPECT_EQ(store.indexMapCount, 2);
    EXPECT_EQ(store.indexedVertex(1), first);
    MeshVertex* placeholder = store.meshVertices[1];
    EXPECT_NE(placeholder, first);
    EXPECT_EQ(placeholder->slot, 1);
    // Each slot owns four floats of the shared position array, so slot 1 starts at float 4.
    EXPECT_EQ(placeholder->position, store.positionArray + 4);

    // One bit away is another vertex.
    const float nextUp = std::nextafter(2.0f, 3.0f);
    EXPECT_NE(store.addLoadedVertex(0.5f, 1.0f, nextUp), first);
    EXPECT_EQ(store.meshVertexCount, 3);
}

TEST(VertexStore, OriginMergesWithAPlaceholderUnlessALowerSlotIsThere) {
    VertexStore store(16);
    store.addLoadedVertex(1, 1, 1)->setPosition(1, 1, 1);
    test::captured([&] { store.addLoadedVertex(1, 1, 1); });  // placeholder in slot 1
    MeshVertex* origin = nullptr;
    const std::string out = captured([&] { origin = store.addLoadedVertex(0, 0, 0); });
    EXPECT_EQ(out, "reduced one\n");
    // A placeholder's position is all zeros, so a lookup of the origin matches it like any other
    // vertex.
    EXPECT_EQ(origin, store.meshVertices[1]);
    origin->setPosition(0, 0, 0);  // the parser's step: now an ordinary vertex
    EXPECT_EQ(origin->position[3], 1.0f);

    VertexStore lower(16);
    lower.addLoadedVertex(0, 0, 0)->setPosition(0, 0, 0);
    lower.addLoadedVertex(1, 1, 1)->setPosition(1, 1, 1);
    test::captured([&] { lower.addLoadedVertex(1, 1, 1); });
    MeshVertex* merged = nullptr;
    test::captured([&] { merged = lower.addLoadedVertex(0, 0, 0); });
    // Slot 0 holds the real origin and slot 2 a placeholder that matches as well; the lowest slot
    // wins.
    EXPECT_EQ(merged, lower.meshVertices[0]);
}

TEST(VertexStore, FullStoreRefusesVerticesWithoutWritingPastItsArrays) {
    VertexStore store(2);
    store.addLoadedVertex(1, 0, 0)->setPosition(1, 0, 0);
    ASSERT_NE(store.addVertex(), nullptr);
    // A non-null start value, so that the null seen below must come from the call.
    MeshVertex* refused = reinterpret_cast<MeshVertex*>(1);
    std::string out = captured([&] { refused = store.addVertex(); });
    EXPECT_EQ(out, "vertex qty exceeded\n");
    EXPECT_EQ(refused, nullptr);
    // A duplicate needs a placeholder slot too: the line is refused whole.
    out = captured([&] { refused = store.addLoadedVertex(1, 0, 0); });
    EXPECT_EQ(out, "vertex qty exceeded\n");
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(store.meshVertexCount, 2);
    EXPECT_EQ(store.indexMapCount, 2);
}

TEST(VertexStore, IndexedVertexIsRangeChecked) {
    VertexStore store(4);
    MeshVertex* v = store.addVertex();
    EXPECT_EQ(store.indexedVertex(0), v);
    // Index 1 is inside the capacity of 4 but past the one vertex added: the limit is the count in
    // use.
    EXPECT_EQ(store.indexedVertex(1), nullptr);
    EXPECT_EQ(store.indexedVertex(-1), nullptr);
    EXPECT_EQ(store.indexedVertex(4), nullptr);
}

TEST(MeshVertexTables, NeighbourTableDropsThe21stAndCountFollowsTheLastExtendedTable) {
    VertexStore store(32);
    MeshVertex* v = store.addVertex();
    MeshVertex* others[22];
    for (MeshVertex*& o : others) o = store.addVertex();

    for (int i = 0; i < 20; ++i) v->addNeighbour(others[i], 0);
    v->addNeighbour(others[3], 0);  // already there
    EXPECT_EQ(v->neighbourCount, 20);
    const std::string out = captured([&] { v->addNeighbour(others[20], 0); });
    EXPECT_EQ(out, "error 00002a");
    EXPECT_EQ(v->neighbourCount, 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(v->neighbourAt(0, i), others[i]);

    // This is others[4], since v took slot 0.
    MeshVertex* w = store.meshVertices[5];
    w->addNeighbour(others[10], 0);
    w->addNeighbour(others[11], 0);
    w->addNeighbour(others[12], 0);
    w->addNeighbour(others[13], 1);
    // One counter serves all the levels and is set by the table extended last: three entries at
    // level 0, then one at level 1, leave 1, not 4. It is no total and says nothing of the other
    // levels.
    EXPECT_EQ(w->neighbourCount, 1);

    // Boundary marking empties every table but keeps the count.
    w->markBoundary();
    EXPECT_EQ(w->isBoundary, 1);
    EXPECT_EQ(w->neighbourCount, 1);
    EXPECT_EQ(w->neighbourAt(0, 0), nullptr);
    EXPECT_EQ(w->neighbourAt(1, 0), nullptr);

    // Levels beyond the five tables are refused, not written.
    EXPECT_EQ(captured([&] { w->addNeighbour(others[0], 5); }), "error 00011a\n");
    EXPECT_EQ(w->neighbourAt(5, 0), nullptr);
}

TEST(MeshVertexTables, FaceNormalsOppositesAndEdgeEndsReportOverflow) {
    VertexStore store(8);
    MeshVertex* v = store.addVertex();
    Vector3 normals[21];
    for (int i = 0; i < 20; ++i) v->addFaceNormal(&normals[i]);
    // Adding a pointer that is already in the table does not count twice. The table keeps
    // pointers, so the normals must outlive their use.
    v->addFaceNormal(&normals[0]);
    EXPECT_EQ(v->faceNormalCount, 20);
    EXPECT_EQ(captured([&] { v->addFaceNormal(&normals[20]); }), "error 00001a\n");
    EXPECT_EQ(v->faceNormalCount, 20);
    v->clearFaceNormals();
    EXPECT_EQ(v->faceNormalCount, 0);
    EXPECT_EQ(v->faceNormals[19], nullptr);

    MeshVertex* a = store.addVertex();
    MeshVertex* b = store.addVertex();
    MeshVertex* c = store.addVertex();
    EXPECT_EQ(v->oppositeCount(), 0);
    v->addOpposite(a);
    v->addOpposite(a);
    EXPECT_EQ(v->oppositeCount(), 1);
    v->addOpposite(b);
    EXPECT_EQ(v->oppositeCount(), 2);
    const std::string out = captured([&] { v->addOpposite(c); });
    // Tests that the text starts with this prefix; the rest of the message is checked only for its
    // number of lines.
    EXPECT_EQ(out.rfind("error 0006alocation_ptr=", 0), 0u) << out;
    size_t lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, 4u);
    EXPECT_EQ(v->opposites[0], a);
    EXPECT_EQ(v->opposites[1], b);

    // Edge ends are kept in slot order; equal ends are refused.
    c->setEdgeEnds(b, a);
    EXPECT_EQ(c->edgeEnds[0], a);
    EXPECT_EQ(c->edgeEnds[1], b);
    EXPECT_EQ(c->matchesEdge(a, b), 1);
    EXPECT_EQ(c->matchesEdge(a, c), 0);
    EXPECT_EQ(captured([&] { v->setEdgeEnds(a, a); }), "error 00005a");
    EXPECT_EQ(v->edgeEnds[0], nullptr);
}

TEST(MeshVertexTablesDeathTest, MatchingAnEdgeGivenInTheWrongOrderEndsTheProcess) {
    VertexStore store(4);
    MeshVertex* a = store.addVertex();
    MeshVertex* b = store.addVertex();
    // The call runs in a child process, so the exit does not end the test program. Here b has slot
    // 1 and a slot 0, so the higher slot comes first.
    EXPECT_EXIT(b->matchesEdge(b, a), testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace qx
