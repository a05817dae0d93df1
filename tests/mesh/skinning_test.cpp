/*
 * Follows vertices through the steps that move them each frame. Parsing fills the mesh,
 * bindVertices gives each real vertex a bone, morphVertices writes morphedRest from the rest
 * position and the global morph weights, and skinVertices turns that into position through the
 * bone's matrix. Binding has to come before skinning, and morphing before both results are
 * compared. Morph vectors are loaded separately, from a flat table of floats.
 */
#include "mesh_test_support.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"

namespace qx {
namespace {

class Skinning : public testing::Test {
protected:
    // The weights are globals and outlive the fixture, so a value left over would deform the
    // meshes of later tests. The skeleton needs no reset, since each test gets a new fixture
    // object.
    void TearDown() override {
        for (float& w : morphWeights) w = 0.0f;
    }
    Skeleton skeleton;
};

TEST_F(Skinning, EachVertexBindsToTheNearestSegmentOfBones0To19TiesGoingLow) {
    struct Case {
        const char* what;
        float x, y, z;
        int bone;
    };
    const Case cases[] = {
        // Equally far from the root joint shared by bones 1, 5 and 9.
        {"tie at the root joint", 0.0f, 0.05f, 0.1f, 1},
        {"beside the +x thigh", 0.15f, -0.13f, 0.02f, 2},
        {"beyond the +x fingertips", 0.9f, 0.42f, 0.0f, 19},
        {"beyond the -x toes", -0.07f, -0.829f, 0.4f, 8},
        // Near the face markers, which are never candidates: the head wins.
        {"at a face marker", -0.037f, 0.63f, 0.076f, 0},
    };
    CharacterMesh mesh;
    std::vector<std::string> lines;
    for (const Case& c : cases) lines.push_back(test::vertexLine(c.x, c.y, c.z));
    test::parseQuietly(mesh, lines);
    skeleton.bindVertices(mesh.vertexStore);
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(test::vertexNumber(mesh, int(k) + 1)->bone, &skeleton.bones[cases[k].bone]) << cases[k].what;
}

TEST_F(Skinning, BindingIgnoresThePoseAndSkinningFollowsTheBoneMatrixExactly) {
    CharacterMesh mesh;
    // The second line repeats the first and merges with it, leaving a placeholder in slot 1 that
    // has no bone and stays at zero, w included, through skinning.
    test::parseQuietly(mesh, {"v 0.3 0.41 0.02", "v 0.3 0.41 0.02", "v 0.1 -0.5 0.05"});
    skeleton.bones[11].matrix.loadTranslate(5, 5, 5);  // a pose does not move the binding
    skeleton.bindVertices(mesh.vertexStore);
    MeshVertex* arm = test::vertexNumber(mesh, 1);
    MeshVertex* placeholder = mesh.vertexStore.meshVertices[1];
    ASSERT_EQ(arm->bone, &skeleton.bones[11]);
    EXPECT_EQ(placeholder->bone, nullptr);

    Matrix4 posed;
    posed.loadRotate(0.7f, 0, 0, 1);
    posed.translate(0.25f, -0.5f, 1.5f);
    skeleton.bones[11].matrix = posed;
    // With all weights at zero this just copies the rest position to morphedRest, where skinning
    // picks it up.
    mesh.morphVertices();
    mesh.skinVertices();
    const Vector4 expected = posed.transform(Vector4{0.3f, 0.41f, 0.02f, 1.0f});
    EXPECT_EQ(arm->position[0], expected.x);
    EXPECT_EQ(arm->position[1], expected.y);
    EXPECT_EQ(arm->position[2], expected.z);
    EXPECT_EQ(arm->position[3], expected.w);
    test::expectVec4Near(test::positionOf(placeholder), 0, 0, 0, 0, 0);
}

TEST_F(Skinning, MorphWeightsMoveOnlyMarkedVerticesByTheirOwnBlocks) {
    // The shared vertex 3 is a corner of a face triangle and of a body one.
    CharacterMesh mesh;
    test::parseQuietly(mesh, {"v 0 0.6 0.1", "v 0.02 0.6 0.1", "v 0.01 0.62 0.1", "v 0.03 0.3 0.1", "v 0.02 0.6 0.1",
                              "g face", "f 1 2 3", "g body", "f 3 4 1"});
    // Vertices 1 and 3 stay marked although a body face uses them afterwards; vertex 4 is in the
    // body face alone and gets no mark.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(test::vertexNumber(mesh, n)->hasMorph, n == 4 ? 0 : 1) << n;

    // One block per marked index-map entry: entry 5 repeats vertex 2 and its
    // block replaces the one copied for entry 2.
    std::vector<float> table(4 * 45, 0.0f);
    auto target = [&](int block, int k) { return &table[size_t(45 * block + 3 * k)]; };
    target(0, 5)[1] = 0.002f;    // vertex 1, target 5
    target(1, 9)[0] = 0.5f;      // vertex 2, replaced below
    target(2, 9)[2] = -0.004f;   // vertex 3, target 9
    target(3, 9)[0] = 0.001f;    // entry 5 = vertex 2, target 9
    mesh.loadMorphVectors(table.data(), int32_t(table.size()));

    mesh.morphVertices();
    for (int n = 1; n <= 4; ++n) {
        const MeshVertex* v = test::vertexNumber(mesh, n);
        EXPECT_EQ(v->morphedRest.x, v->restPosition[0]);
        EXPECT_EQ(v->morphedRest.y, v->restPosition[1]);
        EXPECT_EQ(v->morphedRest.z, v->restPosition[2]);
    }

    morphWeights[5] = 0.5f;
    morphWeights[9] = 2.0f;
    mesh.morphVertices();
    const MeshVertex* v1 = test::vertexNumber(mesh, 1);
    const MeshVertex* v2 = test::vertexNumber(mesh, 2);
    const MeshVertex* v3 = test::vertexNumber(mesh, 3);
    const MeshVertex* v4 = test::vertexNumber(mesh, 4);
    EXPECT_FLOAT_EQ(v1->morphedRest.y, 0.6f + 0.001f);
    // Weight 2 times the 0.001 of block 3. Had block 1 stayed in force, its 0.5 would have put x
    // at 1.02. The weight is applied as it is, without a limit at 1.
    EXPECT_FLOAT_EQ(v2->morphedRest.x, 0.02f + 0.002f);
    EXPECT_FLOAT_EQ(v3->morphedRest.z, 0.1f - 0.008f);
    EXPECT_EQ(v4->morphedRest.x, 0.03f);
    EXPECT_EQ(v4->morphedRest.z, 0.1f);
    EXPECT_EQ(v1->morphedRest.w, 1.0f);

    // Skinning carries the morphed rest position.
    skeleton.bindVertices(mesh.vertexStore);
    mesh.skinVertices();
    EXPECT_FLOAT_EQ(v3->position[2], 0.1f - 0.008f);
}

TEST_F(Skinning, AShortMorphTableIsNotReadPastItsEnd) {
    CharacterMesh mesh;
    test::parseQuietly(mesh, {"v 0 0 0", "v 1 0 0", "v 0 1 0", "g eye", "f 1 2 3"});
    // Two whole blocks and 10 floats of a third, for three marked vertices.
    std::vector<float> table(2 * 45 + 10, 0.25f);
    const std::string out = test::captured([&] { mesh.loadMorphVectors(table.data(), int32_t(table.size())); });
    EXPECT_EQ(out, "error 00010a\n");
    EXPECT_EQ(test::vertexNumber(mesh, 2)->morphVectors[44], 0.25f);
    // A block is copied whole or not at all: the 10 floats that were there for vertex 3 are not
    // used.
    EXPECT_EQ(test::vertexNumber(mesh, 3)->morphVectors[0], 0.0f);
}

}  // namespace
}  // namespace qx
