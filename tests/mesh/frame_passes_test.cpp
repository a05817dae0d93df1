// The compiled per-frame passes against the per-vertex rules they stand for.
#include "frame_fixture.h"
#include "scene/shared_globals.h"

namespace qx {
namespace {

TEST(FramePasses, CompiledPassesGiveExactlyThePerVertexResults) {
    CharacterMesh compiled, literal;
    test::buildMixedMesh(compiled);
    test::buildMixedMesh(literal);
    ASSERT_TRUE(compiled.framePlan.matches(compiled));
    // With its plan emptied, this mesh has to go through the per-vertex rules, while the check
    // above makes sure that the other one holds a plan that fits it. Otherwise both could take the
    // same path and their agreement would show nothing.
    literal.framePlan.clear();
    lightDirection = {0.6f, 0.0f, 0.8f};
    // The second frame starts from the arrays the first one left and moves the vertices by another
    // phase, 0.5 after 0, so a value wrongly carried over shows up as a difference.
    for (int frame = 0; frame < 2; ++frame) {
        for (CharacterMesh* mesh : {&compiled, &literal}) {
            test::moveLoadedVertices(*mesh, 0.5f * frame);
            mesh->refineVertices(1);
            mesh->updateNormals();
        }
        const VertexStore& a = compiled.vertexStore;
        const VertexStore& b = literal.vertexStore;
        ASSERT_EQ(a.meshVertexCount, b.meshVertexCount);
        for (int32_t i = 0; i < 4 * a.meshVertexCount; ++i) {
            ASSERT_EQ(a.positionArray[i], b.positionArray[i]) << "slot " << i / 4;
            ASSERT_EQ(a.deltaArray[i], b.deltaArray[i]) << "slot " << i / 4;
        }
        for (int32_t i = 0; i < 3 * a.meshVertexCount; ++i) ASSERT_EQ(a.normalArray[i], b.normalArray[i]) << i / 3;
        for (int32_t s = 0; s < a.meshVertexCount; ++s)
            ASSERT_EQ(a.meshVertices[s]->shade, b.meshVertices[s]->shade) << "slot " << s;
    }
    lightDirection = {0.0f, 0.0f, 1.0f};
}

}  // namespace
}  // namespace qx
