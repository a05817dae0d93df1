// Draws the dancer with the closed parts one-sided (their back faces culled)
// and two-sided, and compares the pictures byte for byte:
//   one_sided_check [--lod N] [--size WxH] [--frames N] [--every K] [--seed S]
//                   [--groups MASK] [--flush MASK] [--poses] [--reflection] [--keep DIR]
// --frames: a dance of N frames (17 ms apart, a kick every eighth frame),
// compared every K-th frame; --poses: every keyframe from every camera
// preset; --groups: which groups are one-sided (bit i for group i; default
// the mesh's own choice); --flush: where the one-sided frames flush mid-way
// (SceneContext::flushAfterSteps; the two-sided ones never do);
// --reflection: compares the reflection leaving out what lies hidden below
// the floor with the whole reflection instead (both drawn one-sided); --keep:
// the first differing pictures as PNGs.
// Lists the differing pictures; status 1 if any.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "mesh/character_mesh.h"
#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "support/quiet_stdout.h"
#include "support/scripted_system.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"
#include "window/vis_window.h"

using namespace qx;

namespace {

struct Options {
    int lod = 0;  // 0: every level
    int width = 450, height = 450;
    int frames = 3000, every = 3;
    unsigned seed = 1;
    long long groups = -1;
    unsigned flush = 0;
    bool poses = false;
    bool reflection = false;
    std::string keep;
};

int usage() {
    std::fprintf(stderr,
                 "usage: one_sided_check [--lod 1..5] [--size WxH] [--frames N] [--every K] [--seed S]\n"
                 "                       [--groups MASK] [--flush MASK] [--poses] [--reflection] [--keep DIR]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--poses" || a == "--reflection") {
            (a == "--poses" ? o.poses : o.reflection) = true;
            continue;
        }
        if (v == nullptr) return false;
        ++i;
        if (a == "--lod") {
            o.lod = std::atoi(v);
        } else if (a == "--size") {
            if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2) return false;
        } else if (a == "--frames") {
            o.frames = std::atoi(v);
        } else if (a == "--every") {
            o.every = std::atoi(v);
        } else if (a == "--seed") {
            o.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        } else if (a == "--groups") {
            o.groups = std::strtoll(v, nullptr, 0);
        } else if (a == "--flush") {
            o.flush = static_cast<unsigned>(std::strtoul(v, nullptr, 0));
        } else if (a == "--keep") {
            o.keep = v;
        } else {
            return false;
        }
    }
    return o.lod >= 0 && o.lod <= 5 && o.width > 0 && o.height > 0 && o.frames >= 0 && o.every > 0;
}

struct Tally {
    int pictures = 0, differing = 0, kept = 0;
    long long pixels = 0;
};

unsigned flushMask = 0;
// The switch whose two settings are compared.
bool CharacterMesh::*compared = &CharacterMesh::cullClosedSurfaces;

std::vector<unsigned char> drawn(const test::OffscreenContext& context, bool oneSided) {
    currentScene->mesh.*compared = oneSided;
    currentScene->flushAfterSteps = oneSided ? flushMask : 0;
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    currentScene->drawScene();
    gl::flush();
    std::vector<unsigned char> frame = context.readFrame();
    currentScene->mesh.*compared = true;
    return frame;
}

void compare(const test::OffscreenContext& context, const Options& o, const char* what, Tally& tally) {
    const std::vector<unsigned char> culled = drawn(context, true);
    const std::vector<unsigned char> twoSided = drawn(context, false);
    ++tally.pictures;
    if (culled == twoSided) return;
    int pixels = 0;
    for (size_t p = 0; p < culled.size(); p += 4) pixels += std::memcmp(&culled[p], &twoSided[p], 4) != 0;
    ++tally.differing;
    tally.pixels += pixels;
    std::printf("  %s: %d pixels differ\n", what, pixels);
    if (!o.keep.empty() && tally.kept < 20) {
        ++tally.kept;
        const std::string base = o.keep + "/lod" + std::to_string(levelOfDetail) + "-" + what;
        test::writePng(base + "-culled.png", culled.data(), o.width, o.height);
        test::writePng(base + "-two-sided.png", twoSided.data(), o.width, o.height);
    }
}

void checkLevel(const test::OffscreenContext& context, const Options& o, int lod, Tally& total) {
    test::ScriptedSystem system;
    system.timeOfDay = o.seed;
    levelOfDetail = lod;
    {
        test::QuietStdout quiet;
        startScene();
    }
    resizeViewport(o.width, o.height);
    if (o.groups >= 0) currentScene->mesh.oneSidedGroups = static_cast<uint32_t>(o.groups);
    Tally tally;
    char what[64];
    for (int frame = 0; frame < o.frames; ++frame) {
        system.clock += 17;
        {
            test::QuietStdout quiet;
            renderFrame(frame % 8 < 2 ? 2.0f : 0.3f);
        }
        if (frame % o.every != 0) continue;
        std::snprintf(what, sizeof what, "frame%05d", frame);
        compare(context, o, what, tally);
    }
    if (o.poses) {
        for (int keyframe = 0; keyframe < 400; ++keyframe)
            for (int camera = 0; camera < 10; ++camera) {
                {
                    test::QuietStdout quiet;
                    currentScene->poseKeyframe(keyframe);
                }
                const float* preset = assets::cameraPresets() + 4 * camera;
                SceneContext::applyCamera(preset[0], preset[1], preset[2]);
                std::snprintf(what, sizeof what, "key%03d-cam%d", keyframe, camera);
                compare(context, o, what, tally);
            }
    }
    deleteSceneTextures();
    releaseScene();
    std::printf("level %d, %dx%d: %d of %d pictures differ (%lld pixels)\n", lod, o.width, o.height, tally.differing,
                tally.pictures, tally.pixels);
    std::fflush(stdout);
    total.pictures += tally.pictures;
    total.differing += tally.differing;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage();
    test::OffscreenContext context(o.width, o.height);
    if (!context.ok()) {
        std::fprintf(stderr, "one_sided_check: no offscreen context: %s\n", context.error().c_str());
        return 2;
    }
    flushMask = o.flush;
    if (o.reflection) compared = &CharacterMesh::leaveOutHiddenReflection;
    Tally total;
    for (int lod = 1; lod <= 5; ++lod)
        if (o.lod == 0 || o.lod == lod) checkLevel(context, o, lod, total);
    return total.differing == 0 ? 0 : 1;
}
