// The dancer as shipped: the embedded character blocks go through the start-up
// steps of every level of detail without a diagnostic from the store, the eye
// patches land in the painted eye strip, and the binding puts the head on the
// head bone and no vertex on a bone of the other side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "math/matrix4.h"
#include "mesh/character_mesh.h"
#include "mesh/text_records.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"
#include "support/float_compare.h"

namespace qx {
namespace {

std::vector<char> unscrambledCopy(const assets::RecordBlock& stored) {
    std::vector<char> text(static_cast<size_t>(stored.recordCount) * 40 + 1, '\0');
    std::memcpy(text.data(), stored.data, static_cast<size_t>(stored.recordCount) * 40);
    unscrambleRecords(text.data(), stored.recordCount);
    return text;
}

// Parses, binds and subdivides as the start-up does for `lod`; hands back
// what the mesh printed while subdividing.
std::string buildDancer(CharacterMesh& mesh, int lod) {
    std::vector<char> first = unscrambledCopy(assets::characterBlock(0));
    std::vector<char> second = unscrambledCopy(assets::characterBlock(1));
    {
        test::StdoutCapture quiet;
        const int32_t n = mesh.parseMeshBlock(first.data(), assets::characterBlock(0).recordCount, 0);
        mesh.parseMeshBlock(second.data(), assets::characterBlock(1).recordCount, n);
        mesh.loadMorphVectors(assets::morphVectorTable(), assets::morphVectorFloatCount());
        mainSkeleton.bindVertices(mesh.vertexStore);
    }
    test::StdoutCapture capture;
    switch (lod) {
        case 1: mesh.subdivideMesh(-3); break;
        case 2: mesh.subdivideMesh(-2); break;
        case 3: mesh.subdivideMesh(0); break;
        case 4: mesh.subdivideMesh(0); mesh.subdivideMesh(-1); break;
        default: mesh.subdivideMesh(0); mesh.subdivideMesh(-2); break;
    }
    return capture.text();
}

void collectLeafCorners(const SubdivTriangle& t, std::vector<const MeshVertex*>& out) {
    if (t.isLeaf) {
        out.push_back(t.corner0);
        out.push_back(t.corner1);
        out.push_back(t.corner2);
        return;
    }
    collectLeafCorners(*t.child0, out);
    collectLeafCorners(*t.child1, out);
    collectLeafCorners(*t.child2, out);
    collectLeafCorners(*t.childCentre, out);
}

int boneIndex(const MeshVertex* v) {
    return v->bone ? static_cast<int>(v->bone - mainSkeleton.bones) : -1;
}

class ShippedDancer : public ::testing::TestWithParam<int> {};

TEST_P(ShippedDancer, SubdividesWithoutStoreDiagnostics) {
    auto mesh = std::make_unique<CharacterMesh>();
    const std::string printed = buildDancer(*mesh, GetParam());
    EXPECT_EQ(printed.find("error"), std::string::npos) << printed.substr(0, 400);
    EXPECT_EQ(printed.find("exceeded"), std::string::npos);
}

TEST_P(ShippedDancer, EyePatchesLandInThePaintedStrip) {
    auto mesh = std::make_unique<CharacterMesh>();
    buildDancer(*mesh, GetParam());
    Matrix4 face;
    face.scale(1570, 1570, -1570);
    face.translate(512, 512, 0);
    face.translate(54, -1181, 0);
    mesh->generateTexCoords(face, "face");

    int corners = 0;
    for (int32_t g = 0; g < mesh->groupCount; ++g) {
        if (mesh->groupNames[g][0] != 'e') continue;
        for (int32_t f = mesh->groupBegin(g); f < mesh->groupEnd(g); ++f) {
            std::vector<const MeshVertex*> leafCorners;
            collectLeafCorners(mesh->faces[f], leafCorners);
            for (const MeshVertex* v : leafCorners) {
                // with the neutral eye offsets (0.01, 0.51)
                const float u = v->texCoord[0] + 0.01f;
                const float t = v->texCoord[1] + 0.51f;
                EXPECT_GE(u, 0.085f);
                EXPECT_LE(u, 0.24f);
                EXPECT_GE(t, 0.875f);
                EXPECT_LE(t, 0.99f);
                ++corners;
            }
        }
    }
    EXPECT_GT(corners, 0);
}

// The index of the first float that differs in its bits (-0 against +0
// too), or -1.
int32_t firstDifference(const float* a, const float* b, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (std::memcmp(a + i, b + i, sizeof(float)) != 0) return i;
    return -1;
}

// The compiled per-frame passes (re-smoothing, face and vertex normals,
// shading) against the per-vertex rules on the whole dancer, over frames in
// which the loaded vertices move: every position, pending delta, normal and
// shading value is the same to the bit.
TEST_P(ShippedDancer, FramePassesGiveThePerVertexResultsBitForBit) {
    auto compiled = std::make_unique<CharacterMesh>();
    auto literal = std::make_unique<CharacterMesh>();
    buildDancer(*compiled, GetParam());
    buildDancer(*literal, GetParam());
    ASSERT_TRUE(compiled->framePlan.matches(*compiled));
    literal->framePlan.clear();
    const int32_t depth = GetParam() >= 4 ? 1 : 0;
    const Vector3 light = lightDirection;
    lightDirection = {0.48f, 0.6f, 0.64f};
    for (int frame = 0; frame < 3; ++frame) {
        for (CharacterMesh* mesh : {compiled.get(), literal.get()}) {
            VertexStore& store = mesh->vertexStore;
            for (int32_t s = 0; s < store.meshVertexCount && store.meshVertices[s]->level == 0; ++s) {
                const float* r = store.meshVertices[s]->restPosition;
                const float phase = 0.7f * static_cast<float>(frame) + 0.01f * static_cast<float>(s);
                store.meshVertices[s]->setPosition(r[0] + 0.05f * std::sin(phase), r[1] * 0.98f + 0.1f,
                                                   r[2] - 0.03f * std::cos(phase));
            }
            mesh->refineVertices(depth);
            mesh->updateNormals();
        }
        const VertexStore& a = compiled->vertexStore;
        const VertexStore& b = literal->vertexStore;
        ASSERT_EQ(a.meshVertexCount, b.meshVertexCount);
        const int32_t n = a.meshVertexCount;
        EXPECT_EQ(firstDifference(a.positionArray, b.positionArray, 4 * n), -1) << "frame " << frame;
        EXPECT_EQ(firstDifference(a.deltaArray, b.deltaArray, 4 * n), -1) << "frame " << frame;
        EXPECT_EQ(firstDifference(a.normalArray, b.normalArray, 3 * n), -1) << "frame " << frame;
        EXPECT_EQ(firstDifference(a.shadeArray, b.shadeArray, n), -1) << "frame " << frame;
    }
    lightDirection = light;
}

INSTANTIATE_TEST_SUITE_P(EveryLevelOfDetail, ShippedDancer, ::testing::Values(1, 2, 3, 4, 5));

TEST(ShippedDancerBinding, HeadOnTheHeadBoneAndNoVertexOnTheOtherSide) {
    auto mesh = std::make_unique<CharacterMesh>();
    buildDancer(*mesh, 3);
    // bones of the +x side and their mirror images
    const int plusSide[] = {1, 2, 3, 4, 10, 11, 12, 13, 19};
    const int minusSide[] = {5, 6, 7, 8, 14, 15, 16, 17, 18};
    for (int32_t g = 0; g < mesh->groupCount; ++g) {
        const char letter = mesh->groupNames[g][0];
        for (int32_t f = mesh->groupBegin(g); f < mesh->groupEnd(g); ++f) {
            const SubdivTriangle& t = mesh->faces[f];
            for (const MeshVertex* v : {t.corner0, t.corner1, t.corner2}) {
                const int b = boneIndex(v);
                ASSERT_GE(b, 0);
                ASSERT_LE(b, 19);
                if (letter == 'f' || letter == 'e') EXPECT_EQ(b, 0) << mesh->groupNames[g];
                const float x = v->restPosition[0];
                for (int k = 0; k < 9; ++k) {
                    if (x > 0) EXPECT_NE(b, minusSide[k]) << mesh->groupNames[g] << " x=" << x;
                    if (x < 0) EXPECT_NE(b, plusSide[k]) << mesh->groupNames[g] << " x=" << x;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qx
