// Per level of detail: the per-frame CPU update (music, camera, pose, morph,
// skin, re-smoothing, normals and shading), its mesh part alone next to a
// plain loop over the same vertex arrays, the drawing, the whole frame
// offscreen at 450 x 450 and 1280 x 720, and the start-up to the first frame.
// The GL work is waited for by reading one pixel back (llvmpipe renders on
// demand), so the drawing figures include the rasterising.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

#include "support/quiet_stdout.h"

#include "mesh/character_mesh.h"
#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"
#include "window/system.h"
#include "window/vis_window.h"

namespace {

using namespace qx;


int32_t virtualNow = 1;
int32_t virtualClock() { return virtualNow += 20; }
int64_t fixedTimeOfDay() { return 1234567; }

// A steady groove: a kick on every fourth frame.
float grooveEnergy(int64_t frame) { return frame % 4 == 0 ? 9.0f : 3.0f; }

void waitForGl() {
    unsigned char pixel[4];
    gl::readPixels(0, 0, 1, 1, pixel);
    benchmark::DoNotOptimize(pixel[0]);
}

// An offscreen context of the given size with a started scene at a level of
// detail, for the length of one benchmark.
class RunningScene {
public:
    RunningScene(int level, int width, int height) : context(width, height) {
        if (!context.ok()) return;
        SystemHooks hooks;
        hooks.clockMs = virtualClock;
        hooks.timeOfDay = fixedTimeOfDay;
        setSystemHooks(&hooks);
        qx::test::QuietStdout quiet;
        levelOfDetail = level;
        startScene();
        resizeViewport(width, height);
        // QX_BENCH_FLUSH_AFTER=MASK: SceneContext::flushAfterSteps.
        if (const char* mask = std::getenv("QX_BENCH_FLUSH_AFTER"))
            currentScene->flushAfterSteps = static_cast<uint32_t>(std::strtoul(mask, nullptr, 0));
        for (int f = 0; f < 50; ++f) renderFrame(grooveEnergy(f));  // past the first beats
        waitForGl();
    }
    ~RunningScene() {
        qx::test::QuietStdout quiet;
        if (currentScene) {
            deleteSceneTextures();
            releaseScene();
        }
        setSystemHooks(nullptr);
    }
    RunningScene(const RunningScene&) = delete;
    RunningScene& operator=(const RunningScene&) = delete;

    bool ok(benchmark::State& state) {
        if (context.ok() && currentScene) return true;
        state.SkipWithError(("no offscreen GL: " + context.error()).c_str());
        return false;
    }

    test::OffscreenContext context;
};

// QX_BENCH_FRAMES=N: the whole-frame figures run exactly N frames each, so
// that whole processes can be timed against each other from outside.
void framesFromEnvironment(benchmark::internal::Benchmark* b) {
    const char* text = std::getenv("QX_BENCH_FRAMES");
    const int frames = text ? std::atoi(text) : 0;
    if (frames > 0) b->Iterations(frames);
}

void setVertexCounter(benchmark::State& state) {
    if (currentScene) state.counters["vertices"] = currentScene->mesh.vertexStore.meshVertexCount;
}

// ---- The per-frame CPU update ---------------------------------------------

void cpuUpdate(benchmark::State& state) {
    RunningScene scene(static_cast<int>(state.range(0)), 64, 64);
    if (!scene.ok(state)) return;
    qx::test::QuietStdout quiet;
    int64_t frame = 0;
    for (auto _ : state) currentScene->advanceFrame(grooveEnergy(frame++));
    setVertexCounter(state);
}
BENCHMARK(cpuUpdate)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

// The mesh part of the update alone: morph, skin, re-smooth, normals, shading.
void meshUpdate(benchmark::State& state) {
    RunningScene scene(static_cast<int>(state.range(0)), 64, 64);
    if (!scene.ok(state)) return;
    for (auto _ : state) currentScene->deformMesh();
    setVertexCounter(state);
}
BENCHMARK(meshUpdate)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

// The re-smoothing of the frame alone, and as the reference a plain loop that
// reads and writes the same flat arrays once per vertex (position += delta):
// the ratio of the two is what the smoothing costs per vertex over merely
// touching its data.
void refinement(benchmark::State& state) {
    RunningScene scene(static_cast<int>(state.range(0)), 64, 64);
    if (!scene.ok(state)) return;
    const int32_t depth = levelOfDetail >= 4 ? 1 : 0;
    for (auto _ : state) currentScene->mesh.refineVertices(depth);
    setVertexCounter(state);
    state.SetItemsProcessed(state.iterations() * currentScene->mesh.vertexStore.meshVertexCount);
}
BENCHMARK(refinement)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

void plainLoopOverTheVertexArrays(benchmark::State& state) {
    RunningScene scene(static_cast<int>(state.range(0)), 64, 64);
    if (!scene.ok(state)) return;
    VertexStore& store = currentScene->mesh.vertexStore;
    const int32_t n = store.meshVertexCount;
    float* position = store.positionArray;
    float* delta = store.deltaArray;
    for (auto _ : state) {
        for (int32_t i = 0; i < 4 * n; ++i) position[i] += delta[i] * 0.0f;
        benchmark::ClobberMemory();
    }
    setVertexCounter(state);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(plainLoopOverTheVertexArrays)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

// ---- Drawing and whole frames ---------------------------------------------

void drawing450(benchmark::State& state) {
    RunningScene scene(static_cast<int>(state.range(0)), 450, 450);
    if (!scene.ok(state)) return;
    for (auto _ : state) {
        gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
        currentScene->drawScene();
        gl::flush();
        waitForGl();
    }
    setVertexCounter(state);
}
BENCHMARK(drawing450)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void wholeFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    RunningScene scene(static_cast<int>(state.range(0)), width, height);
    if (!scene.ok(state)) return;
    qx::test::QuietStdout quiet;
    int64_t frame = 0;
    for (auto _ : state) {
        renderFrame(grooveEnergy(frame++));
        waitForGl();
    }
    setVertexCounter(state);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(wholeFrame)
    ->ArgsProduct({{1, 2, 3, 4, 5}, {450}, {450}})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {1280}, {720}})
    ->ArgNames({"lod", "w", "h"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(framesFromEnvironment);

// ---- Start-up ---------------------------------------------------------------

// From nothing to the first frame read back, as Init runs it: the window and
// its context, the scene's whole start-up, the viewport and one frame.
void startupToFirstFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    SystemHooks hooks;
    hooks.clockMs = virtualClock;
    hooks.timeOfDay = fixedTimeOfDay;
    setSystemHooks(&hooks);
    qx::test::QuietStdout quiet;
    for (auto _ : state) {
        test::OffscreenContext context(450, 450);
        if (!context.ok()) {
            state.SkipWithError("no offscreen GL");
            break;
        }
        levelOfDetail = level;
        startScene();
        resizeViewport(450, 450);
        renderFrame(0.0f);
        waitForGl();
        deleteSceneTextures();
        releaseScene();
    }
    setSystemHooks(nullptr);
}
BENCHMARK(startupToFirstFrame)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
