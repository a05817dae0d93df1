// Per-frame cost of the character mesh at the highest level of detail:
// morphing, skinning, re-smoothing two levels and the normals and shading
// of about 32000 leaf triangles.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <benchmark/benchmark.h>

#include "../tests/mesh/mesh_fixture.h"
#include "skeleton/skeleton.h"

namespace {

// 40 x 25 vertices closed into a torus: 2000 root triangles, refined twice.
void buildLargestMesh(qx::CharacterMesh& mesh, qx::Skeleton& skeleton) {
    const qx::test::GridMesh torus{40, 25, true};
    std::fflush(stdout);
    const int saved = dup(1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    qx::test::parseLines(mesh, torus.lines("body"));
    skeleton.bindVertices(mesh.vertexStore);
    mesh.subdivideMesh(0);
    mesh.subdivideMesh(-2);
    std::fflush(stdout);
    dup2(saved, 1);
    close(quiet);
    close(saved);
}

void meshFrameLevelOfDetail5(benchmark::State& state) {
    qx::CharacterMesh mesh;
    qx::Skeleton& skeleton = qx::mainSkeleton;
    buildLargestMesh(mesh, skeleton);
    for (int b = 0; b < 20; ++b) skeleton.bones[b].matrix.loadTranslate(0.01f * b, 0.0f, 0.02f);
    for (auto _ : state) {
        mesh.morphVertices();
        mesh.skinVertices();
        mesh.refineVertices(1);
        mesh.updateNormals();
        benchmark::DoNotOptimize(mesh.vertexStore.positionArray[0]);
    }
    for (int b = 0; b < 20; ++b) skeleton.bones[b].matrix.loadIdentity();
    state.counters["vertices"] = mesh.vertexStore.meshVertexCount;
}
BENCHMARK(meshFrameLevelOfDetail5)->Unit(benchmark::kMicrosecond);

}  // namespace
