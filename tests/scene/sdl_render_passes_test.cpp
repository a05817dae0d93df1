// The render passes of one frame as the graphics library receives them: their
// order, which draws are the mirrored copies, and which texture objects they
// bind. Each part's draw is recognised by its geometry, recorded once more on
// its own with and without the mirror.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "scene/stage.h"
#include "support/float_compare.h"
#include "support/scripted_system.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"
#include "window/vis_window.h"

using namespace qx;

namespace {

// A known stretch of calls, named.
struct Reference {
    std::string name;
    std::vector<gl::Call> calls;  // colours left out
};

// The calls minus the colours: the colour of a part comes from the pair its
// pass sets, which the references do not repeat.
std::vector<gl::Call> withoutColours(const std::vector<gl::Call>& calls) {
    std::vector<gl::Call> kept;
    for (const gl::Call& c : calls)
        if (c.name != "color") kept.push_back(c);
    return kept;
}

template <typename Draw>
Reference record(const std::string& name, Draw draw) {
    gl::Recorder recorder;
    gl::setRecorder(&recorder);
    draw();
    gl::setRecorder(nullptr);
    return Reference{name, withoutColours(recorder.calls)};
}

bool sameCall(const gl::Call& a, const gl::Call& b) { return a.name == b.name && a.args == b.args; }

// Length of the longest reference that the calls continue with at `at`.
size_t matchAt(const std::vector<gl::Call>& calls, size_t at, const Reference& r) {
    if (r.calls.empty() || at + r.calls.size() > calls.size()) return 0;
    for (size_t k = 0; k < r.calls.size(); ++k)
        if (!sameCall(calls[at + k], r.calls[k])) return 0;
    return r.calls.size();
}

std::string describe(const gl::Call& c, const unsigned* textureNames) {
    std::string text = c.name;
    if (c.name == "light" || c.name == "material") return text;  // the values are pinned elsewhere
    if (c.name == "bindTexture") {
        const char* image[3] = {"face", "hair", "clothes"};
        for (int k = 0; k < 3; ++k)
            if (c.args[1] == textureNames[k]) return text + " " + image[k];
        return text + " unknown name " + std::to_string(static_cast<long>(c.args[1]));
    }
    for (double a : c.args) {
        char number[32];
        snprintf(number, sizeof number, " %g", a);
        text += number;
    }
    return text;
}

// The frame as a list of passes: each recognised part, the stage and the
// hair by name, every other call by its name and arguments.
std::vector<std::string> passes(const std::vector<gl::Call>& frame, const std::vector<Reference>& parts,
                                const Reference& stage, const Reference& hair, const unsigned* textureNames) {
    const std::vector<gl::Call> calls = withoutColours(frame);
    std::vector<std::string> out;
    for (size_t i = 0; i < calls.size();) {
        // A part's pass turns lighting off, then sends its geometry.
        const bool partStarts = calls[i].name == "disable" && calls[i].args[0] == gl::LIGHTING;
        const Reference* best = nullptr;
        size_t bestLength = 0;
        for (const Reference& r : parts) {
            size_t length = partStarts ? matchAt(calls, i + 1, r) : 0;
            if (length > bestLength) {
                best = &r;
                bestLength = length;
            }
        }
        if (best != nullptr) {
            out.push_back(best->name);
            i += 1 + bestLength;
        } else if (size_t s = matchAt(calls, i, stage)) {
            out.push_back(stage.name);
            i += s;
        } else if (size_t h = matchAt(calls, i, hair)) {
            out.push_back(hair.name);
            i += h;
        } else {
            out.push_back(describe(calls[i], textureNames));
            ++i;
        }
    }
    return out;
}

std::string said(const char* name, std::initializer_list<unsigned> args) {
    gl::Call c{name, {}};
    for (unsigned a : args) c.args.push_back(a);
    return describe(c, nullptr);
}

}  // namespace

TEST(RenderPasses, OneFrameDrawsThePassesInOrderWithTheMirroredCopiesAndTheGeneratedTextures) {
    qx::test::OffscreenContext context(64, 64);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::ScriptedSystem system;
    levelOfDetail = 3;
    // Names taken before the plug-in's own: its textures cannot be 1, 2, 3.
    unsigned taken[5] = {};
    gl::genTextures(5, taken);
    {
        qx::test::StdoutCapture quiet;
        startScene();
    }
    resizeViewport(64, 64);
    system.clock += 16;
    renderFrame(1.0f);
    SceneContext& scene = *currentScene;
    ASSERT_EQ(scene.textureCount, 3);
    for (int k = 0; k < 3; ++k) ASSERT_GT(scene.textureNames[k], 3u) << "the context handed out the usual names";

    // The passes alone, and as drawn by default: with the flush that hands
    // the rasterisers everything before the hair.
    const uint32_t defaultFlush = scene.flushAfterSteps;
    scene.flushAfterSteps = 0;
    gl::Recorder frame;
    gl::setRecorder(&frame);
    scene.drawScene();
    gl::setRecorder(nullptr);
    scene.flushAfterSteps = defaultFlush;
    gl::Recorder defaultFrame;
    gl::setRecorder(&defaultFrame);
    scene.drawScene();
    gl::setRecorder(nullptr);

    struct Part {
        const char* name;
        int textured;
    };
    const Part partList[] = {{"eye", 1}, {"face", 1}, {"legs", 0}, {"body", 0}, {"skirt", 0}, {"clothes", 1}};
    std::vector<Reference> parts;
    for (const Part& p : partList) {
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            parts.push_back(record(std::string(p.name) + (mirrored ? " mirrored" : ""), [&] {
                reflectionPass = mirrored;
                scene.mesh.drawGroups(p.name, p.textured);
                reflectionPass = 0;
            }));
            ASSERT_FALSE(parts.back().calls.empty()) << parts.back().name;
        }
    }
    const Reference stage = record("stage", [] {
        gl::pushMatrix();
        gl::rotatef(-45, 0, 1, 0);
        drawStagePanels();
        gl::popMatrix();
    });
    const Reference hair = record("hair", [&] { scene.mesh.drawHair(); });

    const std::vector<std::string> expected = {
        said("disable", {gl::CULL_FACE}),
        said("enable", {gl::TEXTURE_2D}),
        "bindTexture face",
        "light",
        "light",
        "eye",
        "face",
        said("disable", {gl::TEXTURE_2D}),
        said("disable", {gl::BLEND}),
        "legs mirrored",
        "stage",
        "body",
        "legs",
        "skirt",
        "skirt mirrored",
        said("enable", {gl::TEXTURE_2D}),
        "bindTexture clothes",
        said("enable", {gl::BLEND}),
        "clothes",
        "clothes mirrored",
        said("disable", {gl::BLEND}),
        "material",
        "material",
        "bindTexture hair",
        said("enable", {gl::BLEND}),
        said("blendFunc", {gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA}),
        said("enable", {gl::LIGHTING}),
        "hair",
        said("disable", {gl::LIGHTING}),
        said("enable", {gl::CULL_FACE}),
    };
    const std::vector<std::string> got = passes(frame.calls, parts, stage, hair, scene.textureNames);
    EXPECT_EQ(got, expected);
    std::vector<std::string> withFlush = expected;
    withFlush.insert(std::find(withFlush.begin(), withFlush.end(), "material"), "flush");
    EXPECT_EQ(passes(defaultFrame.calls, parts, stage, hair, scene.textureNames), withFlush);
    EXPECT_EQ(reflectionPass, 0);

    deleteSceneTextures();
    releaseScene();
    gl::deleteTextures(5, taken);
}
