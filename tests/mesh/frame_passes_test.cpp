// The per-frame passes: compiled flat passes against the per-vertex rules,
// and no allocation from one frame to the next.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "mesh_test_support.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qx {
namespace {

// A closed grid whose first half is body and second half face, as at the
// highest level of detail: body refined twice, face once.
void buildMixedMesh(CharacterMesh& mesh) {
    const test::GridMesh torus{6, 5, true};
    std::vector<std::string> lines = torus.vertexLines();
    const std::vector<std::string> faces = torus.faceLines();
    lines.push_back("g body");
    for (size_t f = 0; f < faces.size(); ++f) {
        if (f == faces.size() / 2) lines.push_back("g face");
        lines.push_back(faces[f]);
    }
    test::parseQuietly(mesh, lines);
    test::captured([&] {
        mesh.subdivideMesh(0);
        mesh.subdivideMesh(-2);
    });
}

void moveLoadedVertices(CharacterMesh& mesh, float phase) {
    VertexStore& store = mesh.vertexStore;
    for (int32_t s = 0; s < store.meshVertexCount && store.meshVertices[s]->level == 0; ++s) {
        const float* r = store.meshVertices[s]->restPosition;
        store.meshVertices[s]->setPosition(r[0] + 0.1f * std::sin(phase + s), r[1] * 1.25f, r[2] - 0.05f * s);
    }
}

TEST(FramePasses, CompiledPassesGiveExactlyThePerVertexResults) {
    CharacterMesh compiled, literal;
    buildMixedMesh(compiled);
    buildMixedMesh(literal);
    ASSERT_TRUE(compiled.framePlan.matches(compiled));
    literal.framePlan.clear();
    lightDirection = {0.6f, 0.0f, 0.8f};
    for (int frame = 0; frame < 2; ++frame) {
        for (CharacterMesh* mesh : {&compiled, &literal}) {
            moveLoadedVertices(*mesh, 0.5f * frame);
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

TEST(FramePasses, NothingIsAllocatedFromFrameToFrame) {
    CharacterMesh mesh;
    buildMixedMesh(mesh);
    Skeleton skeleton;
    skeleton.bindVertices(mesh.vertexStore);
    auto frame = [&](int n) {
        for (int b = 0; b < 20; ++b) skeleton.bones[b].matrix.loadTranslate(0.01f * n, 0.02f * b, 0.0f);
        morphWeights[3] = 0.1f * n;
        mesh.morphVertices();
        mesh.skinVertices();
        mesh.refineVertices(1);
        mesh.updateNormals();
    };
    frame(0);
    const long before = allocations.load();
    for (int n = 1; n <= 10; ++n) frame(n);
    const long during = allocations.load() - before;
    morphWeights[3] = 0.0f;
    EXPECT_EQ(during, 0);
}

}  // namespace
}  // namespace qx
