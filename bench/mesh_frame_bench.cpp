// Per-frame cost of the character mesh at the highest level of detail:
// morphing, skinning, re-smoothing two levels and the normals and shading,
// for the embedded dancer and for a full face array of 2000 root triangles
// (32000 leaves).
#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/quiet_stdout.h"

#include "../tests/mesh/mesh_fixture.h"
#include "assets/embedded.h"
#include "mesh/text_records.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"

namespace {


void buildDancer(qx::CharacterMesh& mesh) {
    qx::test::QuietStdout quiet;
    std::vector<char> text[2];
    int32_t vertices = 0;
    for (int b = 0; b < 2; ++b) {
        const qx::assets::RecordBlock stored = qx::assets::characterBlock(b);
        text[b].assign(stored.data, stored.data + 40 * stored.recordCount);
        qx::unscrambleRecords(text[b].data(), stored.recordCount);
        vertices = mesh.parseMeshBlock(text[b].data(), stored.recordCount, vertices);
    }
    mesh.loadMorphVectors(qx::assets::morphVectorTable(), qx::assets::morphVectorFloatCount());
    qx::mainSkeleton.bindVertices(mesh.vertexStore);
    mesh.subdivideMesh(0);
    mesh.subdivideMesh(-2);
}

// 40 x 25 vertices closed into a torus: 2000 root triangles, refined twice.
void buildFullFaceArray(qx::CharacterMesh& mesh) {
    qx::test::QuietStdout quiet;
    const qx::test::GridMesh torus{40, 25, true};
    qx::test::parseLines(mesh, torus.lines("body"));
    qx::mainSkeleton.bindVertices(mesh.vertexStore);
    mesh.subdivideMesh(0);
    mesh.subdivideMesh(-2);
}

void runFrames(benchmark::State& state, void (*build)(qx::CharacterMesh&)) {
    qx::CharacterMesh mesh;
    build(mesh);
    qx::Skeleton& skeleton = qx::mainSkeleton;
    for (int b = 0; b < 20; ++b) skeleton.bones[b].matrix.loadTranslate(0.01f * b, 0.0f, 0.02f);
    qx::morphWeights[4] = 0.5f;
    for (auto _ : state) {
        mesh.morphVertices();
        mesh.skinVertices();
        mesh.refineVertices(1);
        mesh.updateNormals();
        benchmark::DoNotOptimize(mesh.vertexStore.positionArray[0]);
    }
    qx::morphWeights[4] = 0.0f;
    for (int b = 0; b < 20; ++b) skeleton.bones[b].matrix.loadIdentity();
    state.counters["vertices"] = mesh.vertexStore.meshVertexCount;
}

void dancerFrameLevelOfDetail5(benchmark::State& state) { runFrames(state, buildDancer); }
void fullFaceArrayFrameLevelOfDetail5(benchmark::State& state) { runFrames(state, buildFullFaceArray); }
BENCHMARK(dancerFrameLevelOfDetail5)->Unit(benchmark::kMicrosecond);
BENCHMARK(fullFaceArrayFrameLevelOfDetail5)->Unit(benchmark::kMicrosecond);

}  // namespace
