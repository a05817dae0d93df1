// Many frames of the whole scene on a virtual clock, at every level of
// detail: nothing the frame computes may become NaN or infinite, the dancer
// stays on the stage, the beat clock passes its ceiling and starts again, and
// the frames allocate nothing.
//
// QX_SOAK_FRAMES sets the frames per level of detail (default a short run;
// scripts/soak.sh runs a million). Every frame advances the scene; every
// drawEvery-th one is also drawn into a small offscreen frame.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "hair/ribbon_set.h"
#include "mesh/character_mesh.h"
#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"
#include "support/float_compare.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"
#include "window/system.h"
#include "window/vis_window.h"

#if defined(__SANITIZE_ADDRESS__)
#define QX_SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_SOAK_UNDER_ASAN 1
#endif
#endif
#ifdef QX_SOAK_UNDER_ASAN
// From the sanitizer runtime's allocator interface.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Every operator new of the program is counted: the frames must make none.
// (Not under the address sanitizer, whose own operator new checks pairs that
// the GL driver's compiler mixes across the variants.)
namespace {
std::atomic<long> newCalls{0};
}
#ifndef QX_SOAK_UNDER_ASAN
void* operator new(size_t size) {
    ++newCalls;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif

using namespace qx;

namespace {

constexpr float beatCeiling = 40000.0f;
constexpr int drawEvery = 64;
constexpr int checkEvery = 97;

// ---- A virtual clock and deterministic music --------------------------------

int32_t virtualNow = 1;
uint32_t noiseState = 1;

int32_t virtualClock() { return virtualNow; }
int64_t fixedTimeOfDay() { return 1234567; }

float noise() {
    noiseState = noiseState * 1664525u + 1013904223u;
    return static_cast<float>(noiseState >> 8) / 16777216.0f;
}

// Sections of 30 seconds each: silence, quiet, lively, loud, with a kick on
// every beat at 124 beats per minute, so that every class of move comes up.
float musicEnergy(int32_t ms) {
    static const float levels[4] = {0.0f, 1.5f, 5.0f, 12.0f};
    const float level = levels[(ms / 30000) % 4];
    if (level == 0.0f) return 0.0f;
    const float beatPhase = std::fmod(static_cast<float>(ms) * 124.0f / 60000.0f, 1.0f);
    const float kick = beatPhase < 0.15f ? 1.0f : 0.25f;
    return level * kick * (0.8f + 0.4f * noise());
}

// ---- What the frames may never produce -------------------------------------

size_t allocatedBytes() {
#ifdef QX_SOAK_UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

bool finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Returns an empty string when everything holds, else what failed first. The
// beat clock only keeps its range once frames run.
std::string checkFrame(const SceneContext& scene, bool running = true) {
    char what[160];
    for (int b = 0; b < 25; ++b) {
        for (int i = 0; i < 16; ++i) {
            if (!std::isfinite(mainSkeleton.bones[b].matrix.m[i])) {
                std::snprintf(what, sizeof what, "bone %d matrix element %d is %f", b, i, mainSkeleton.bones[b].matrix.m[i]);
                return what;
            }
        }
    }
    const VertexStore& store = scene.mesh.vertexStore;
    for (int32_t s = 0; s < store.meshVertexCount; ++s) {
        const MeshVertex* v = store.meshVertices[s];
        if (!finite3(v->position) || !finite3(v->normal) || !std::isfinite(v->shade)) {
            std::snprintf(what, sizeof what, "vertex %d: position %f %f %f normal %f %f %f shade %f", s, v->position[0],
                          v->position[1], v->position[2], v->normal[0], v->normal[1], v->normal[2], v->shade);
            return what;
        }
    }
    const RibbonSet& hair = *scene.mesh.ribbonSet;
    for (int32_t r = 0; r < hair.ribbonCount; ++r) {
        const HairRibbon& ribbon = hair.ribbons[r];
        for (int32_t n = 0; n < ribbon.nodeCount; ++n) {
            if (!finite3(&ribbon.left(n).x) || !finite3(&ribbon.right(n).x)) {
                std::snprintf(what, sizeof what, "ribbon %d node %d", r, n);
                return what;
            }
        }
    }
    // The stage's square runs from -1 to 1 on both axes, turned by 45 degrees
    // against the dancer.
    const Vector4& root = mainSkeleton.getRootOffset();
    const float c = std::sqrt(0.5f);
    const float u = c * (root.x - root.z), w = c * (root.x + root.z);
    if (!(std::fabs(u) <= 1.0f && std::fabs(w) <= 1.0f && std::fabs(root.y) < 2.0f)) {
        std::snprintf(what, sizeof what, "root offset %f %f %f off the stage", root.x, root.y, root.z);
        return what;
    }
    if ((running && !(scene.beatPosition >= 64.0f && scene.beatPosition <= beatCeiling + 10.0f)) ||
        !std::isfinite(scene.framesPerSecond) || !std::isfinite(scene.tempoBin)) {
        std::snprintf(what, sizeof what, "beat %f, %f frames per second, tempo bin %f", scene.beatPosition,
                      scene.framesPerSecond, scene.tempoBin);
        return what;
    }
    return "";
}

int64_t framesPerLevel() {
    const char* text = std::getenv("QX_SOAK_FRAMES");
    const long long n = text ? std::atoll(text) : 0;
#ifdef QX_SOAK_UNDER_ASAN
    return n > 0 ? n : 2500;
#else
    return n > 0 ? n : 20000;
#endif
}

class SceneSoak : public testing::TestWithParam<int> {};

TEST_P(SceneSoak, FramesStayFiniteOnStageWithoutGrowingMemory) {
    test::OffscreenContext context(64, 64);
    if (!context.ok()) GTEST_SKIP() << "no offscreen GL: " << context.error();
    SystemHooks hooks;
    hooks.clockMs = virtualClock;
    hooks.timeOfDay = fixedTimeOfDay;
    setSystemHooks(&hooks);
    virtualNow = 1;
    noiseState = 1;

    levelOfDetail = GetParam();
    const int64_t frames = framesPerLevel();
    const bool longRun = frames >= 400000;
    {
        test::StdoutCapture quiet;  // start-up diagnostics
        startScene();
        resizeViewport(context.width(), context.height());
        quiet.text();
    }
    ASSERT_NE(currentScene, nullptr);
    SceneContext& scene = *currentScene;
    ASSERT_EQ(checkFrame(scene, false), "");
    // A short run starts just below the beat ceiling, so that it passes the
    // wrap too; a long one gets there by dancing.
    if (!longRun) scene.beatPosition = beatCeiling - 200.0f;

    // The diagnostics of a million frames go nowhere.
    std::fflush(stdout);
    const int savedStdout = dup(1);
    const int discard = open("/dev/null", O_WRONLY);
    ASSERT_GE(discard, 0);
    dup2(discard, 1);
    close(discard);

    // QX_SOAK_TRACE=1: the allocated bytes every twentieth of the run.
    const bool trace = std::getenv("QX_SOAK_TRACE") != nullptr;
    int wraps = 0;
    size_t settled = 0, halfway = 0;
    long newsSettled = 0;
    std::string failure;
    float lastBeat = scene.beatPosition;
    for (int64_t f = 0; f < frames && failure.empty(); ++f) {
        virtualNow += 16 + static_cast<int32_t>(noise() * 9.0f);  // 40 to 60 frames per second
        const float energy = musicEnergy(virtualNow);
        if (f % drawEvery == 0) {
            renderFrame(energy);
            // Wait for the frame: the software renderer creates another
            // binned scene (about a megabyte) whenever the ones it has are
            // all still being rasterised, so on a busy machine its pool grows
            // with how far the drawing thread runs ahead, not with anything
            // the frames keep. Reading a pixel back holds one frame in flight.
            unsigned char pixel[4];
            gl::readPixels(0, 0, 1, 1, pixel);
        } else {
            scene.advanceFrame(energy);
        }
        if (scene.beatPosition < lastBeat - 1000.0f) ++wraps;
        lastBeat = scene.beatPosition;
        if (f % checkEvery == 0) {
            failure = checkFrame(scene);
            if (!failure.empty()) failure = "frame " + std::to_string(f) + ": " + failure;
        }
        if (trace && f % (frames / 20) == 0) {
            std::fprintf(stderr, "frame %lld: %zu bytes allocated, beat %.2f\n", static_cast<long long>(f),
                         allocatedBytes(), scene.beatPosition);
        }
        if (f == frames / 10) {
            settled = allocatedBytes();
            newsSettled = newCalls.load();
        }
        if (f == frames / 10 + (frames - frames / 10) / 2) halfway = allocatedBytes();
    }
    const size_t end = allocatedBytes();
    const long newsAtEnd = newCalls.load();
    std::fflush(stdout);
    dup2(savedStdout, 1);
    close(savedStdout);
    setSystemHooks(nullptr);
    releaseScene();

    EXPECT_EQ(failure, "");
    EXPECT_GE(wraps, 1) << "the beat clock never reached its ceiling";
    // Our code allocates with operator new only, and the frames must not at
    // all. The process as a whole: the GL driver's own heap (its caches, its
    // threads' buffers) moves by a megabyte or two either way, and on a busy
    // machine it may grow its pool of binned scenes once, by several
    // megabytes, at any time. A leak grows in both halves of the run, a pool
    // once: the heap may grow by more than 2 MiB in one half only.
    EXPECT_EQ(newsAtEnd - newsSettled, 0) << "operator new called by the frames";
    const size_t slack = 2 * 1024 * 1024;
    const bool grewFirst = halfway > settled + slack, grewSecond = end > halfway + slack;
    EXPECT_FALSE(grewFirst && grewSecond)
        << "allocated at a tenth " << settled << ", halfway " << halfway << ", at the end " << end;
    EXPECT_LT(end, settled + 32 * 1024 * 1024) << "allocated at a tenth " << settled << ", at the end " << end;
}

INSTANTIATE_TEST_SUITE_P(LevelsOfDetail, SceneSoak, testing::Values(1, 2, 3, 4, 5),
                         [](const testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

}  // namespace
