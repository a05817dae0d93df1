// The ways of drawing the scene compared in a real context, shared by the
// native test (SDL's offscreen context) and the Windows one (a WGL window
// under Wine): a danced scene, its frame read back, and the check that the
// index lists draw exactly what the walk over the trees they were compiled
// from draws.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "assets/embedded.h"
#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "support/float_compare.h"
#include "support/scripted_system.h"
#include "window/gl_api.h"
#include "window/vis_window.h"

namespace qx::test {

// A started scene at a level of detail, danced for a while; released at the
// end of the scope.
class DancedScene {
public:
    DancedScene(int lod, int side, ScriptedSystem& system) {
        levelOfDetail = lod;
        StdoutCapture quiet;
        startScene();
        resizeViewport(side, side);
        for (int frame = 0; frame < 30; ++frame) {
            system.clock += 17;
            renderFrame(frame % 8 < 2 ? 2.0f : 0.3f);
        }
    }
    ~DancedScene() {
        deleteSceneTextures();
        releaseScene();
        levelOfDetail = 3;
    }
    DancedScene(const DancedScene&) = delete;
    DancedScene& operator=(const DancedScene&) = delete;
};

using FrameReader = std::function<std::vector<unsigned char>()>;

inline std::vector<unsigned char> drawnFrame(const FrameReader& readFrame) {
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    currentScene->drawScene();
    gl::flush();
    return readFrame();
}

inline std::vector<gl::Call> recordedScene() {
    gl::Recorder recorder;
    gl::setRecorder(&recorder);
    currentScene->drawScene();
    gl::setRecorder(nullptr);
    return recorder.calls;
}

// At every level of detail: the recorded calls of both ways call for call
// with bit-equal arguments (the same triangles, corner order and per-vertex
// values), and the pictures byte for byte, in the current context.
inline void expectIndexedDrawingMatchesTreeWalk(int side, const FrameReader& readFrame) {
    ScriptedSystem system;
    for (int lod = 1; lod <= 5; ++lod) {
        DancedScene scene(lod, side, system);
        CharacterMesh& mesh = currentScene->mesh;
        const std::vector<unsigned char> indexed = drawnFrame(readFrame);
        const std::vector<gl::Call> indexedCalls = recordedScene();
        mesh.drawByTreeWalk = true;
        const std::vector<unsigned char> walked = drawnFrame(readFrame);
        const std::vector<gl::Call> walkedCalls = recordedScene();
        mesh.drawByTreeWalk = false;

        ASSERT_EQ(indexedCalls.size(), walkedCalls.size()) << "lod " << lod;
        size_t vertices = 0;
        for (size_t i = 0; i < indexedCalls.size(); ++i) {
            ASSERT_EQ(indexedCalls[i].name, walkedCalls[i].name) << "lod " << lod << " call " << i;
            ASSERT_EQ(indexedCalls[i].args, walkedCalls[i].args) << "lod " << lod << " call " << i;
            vertices += indexedCalls[i].name == "vertex";
        }
        EXPECT_GT(vertices, 10000u) << "lod " << lod;

        size_t lit = 0;
        for (size_t p = 0; p + 2 < indexed.size(); p += 4) lit += indexed[p] + indexed[p + 1] + indexed[p + 2] > 0;
        EXPECT_GT(lit, indexed.size() / 4 / 20) << "lod " << lod << ": hardly anything drawn";
        EXPECT_TRUE(indexed == walked) << "lod " << lod;
    }
}

// Several poses (mirror images among them) of the current scene, each from
// every camera preset: calls check(keyframe, camera) with the scene so posed
// and viewed.
inline void forEachPoseAndCamera(const std::function<void(int, int)>& check) {
    for (int keyframe : {0, 44, 125, 207, 263, 390}) {
        {
            StdoutCapture quiet;
            currentScene->poseKeyframe(keyframe);
        }
        for (int camera = 0; camera < 10; ++camera) {
            const float* preset = assets::cameraPresets() + 4 * camera;
            SceneContext::applyCamera(preset[0], preset[1], preset[2]);
            check(keyframe, camera);
        }
    }
}

// At every level of detail, several poses (mirror images among them) from
// every camera preset: the body, hands and legs drawn one-sided (their
// triangles turned away from the eye left out) paint the same picture byte
// for byte as drawn two-sided, and leave a good part of the triangles out.
inline void expectOneSidedMatchesTwoSided(int side, const FrameReader& readFrame) {
    ScriptedSystem system;
    const auto vertexCount = [&] {
        gl::Recorder recorder(/*forward=*/true);
        gl::setRecorder(&recorder);
        drawnFrame(readFrame);
        gl::setRecorder(nullptr);
        size_t vertices = 0;
        for (const gl::Call& c : recorder.calls) vertices += c.name == "vertex";
        return vertices;
    };
    for (int lod = 1; lod <= 5; ++lod) {
        DancedScene scene(lod, side, system);
        CharacterMesh& mesh = currentScene->mesh;
        const size_t oneSidedVertices = vertexCount();
        mesh.cullClosedSurfaces = false;
        const size_t twoSidedVertices = vertexCount();
        mesh.cullClosedSurfaces = true;
        // The body, hands and legs are a third of the vertices sent or more.
        EXPECT_LT(oneSidedVertices * 20, twoSidedVertices * 19) << "lod " << lod << ": hardly any triangle left out";

        forEachPoseAndCamera([&](int keyframe, int camera) {
            const std::vector<unsigned char> oneSided = drawnFrame(readFrame);
            mesh.cullClosedSurfaces = false;
            const std::vector<unsigned char> twoSided = drawnFrame(readFrame);
            mesh.cullClosedSurfaces = true;
            EXPECT_TRUE(oneSided == twoSided) << "lod " << lod << ", keyframe " << keyframe << ", camera " << camera;
        });
    }
}

// At every level of detail, several poses from every camera preset: the
// reflection leaving out what lies hidden below the floor paints the same
// picture byte for byte as the whole reflection, and over all of them leaves
// out a good part of what the reflection sends.
inline void expectHiddenReflectionLeftOutExactly(int side, const FrameReader& readFrame) {
    ScriptedSystem system;
    const auto drawnAndCounted = [&](size_t& vertices) {
        gl::Recorder recorder(/*forward=*/true);
        gl::setRecorder(&recorder);
        std::vector<unsigned char> frame = drawnFrame(readFrame);
        gl::setRecorder(nullptr);
        for (const gl::Call& c : recorder.calls) vertices += c.name == "vertex";
        return frame;
    };
    for (int lod = 1; lod <= 5; ++lod) {
        DancedScene scene(lod, side, system);
        CharacterMesh& mesh = currentScene->mesh;
        size_t leftOutVertices = 0, wholeVertices = 0;
        forEachPoseAndCamera([&](int keyframe, int camera) {
            const std::vector<unsigned char> leftOut = drawnAndCounted(leftOutVertices);
            mesh.leaveOutHiddenReflection = false;
            const std::vector<unsigned char> whole = drawnAndCounted(wholeVertices);
            mesh.leaveOutHiddenReflection = true;
            EXPECT_TRUE(leftOut == whole) << "lod " << lod << ", keyframe " << keyframe << ", camera " << camera;
        });
        // The reflection is an eighth of the vertices sent or more.
        EXPECT_LT(leftOutVertices * 50, wholeVertices * 49) << "lod " << lod << ": hardly anything left out";
    }
}

}  // namespace qx::test
