// The mesh parts go to the graphics library as indexed vertex arrays,
// compiled from the subdivision trees; a recorder sees them as the
// immediate-mode calls they stand for (the stream tests of the mesh rely on
// that). Here the ways of drawing reach a real context and must paint the
// same picture: the index lists against the walk over the trees they were
// compiled from, and the arrays against their immediate-mode calls.
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "support/float_compare.h"
#include "support/scripted_system.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"
#include "window/vis_window.h"

using namespace qx;

namespace {

// A started scene at a level of detail, danced for a while; released at the
// end of the scope.
class DancedScene {
public:
    DancedScene(int lod, int side, qx::test::ScriptedSystem& system) {
        levelOfDetail = lod;
        qx::test::StdoutCapture quiet;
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

std::vector<unsigned char> drawnFrame(const qx::test::OffscreenContext& context) {
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    currentScene->drawScene();
    gl::flush();
    return context.readFrame();
}

std::vector<gl::Call> recordedScene() {
    gl::Recorder recorder;
    gl::setRecorder(&recorder);
    currentScene->drawScene();
    gl::setRecorder(nullptr);
    return recorder.calls;
}

}  // namespace

TEST(IndexedDrawing, SendsAndPaintsExactlyWhatTheTreeWalkDoesAtEveryLevel) {
    qx::test::OffscreenContext context(200, 200);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::ScriptedSystem system;
    for (int lod = 1; lod <= 5; ++lod) {
        DancedScene scene(lod, 200, system);
        CharacterMesh& mesh = currentScene->mesh;
        const std::vector<unsigned char> indexed = drawnFrame(context);
        const std::vector<gl::Call> indexedCalls = recordedScene();
        mesh.drawByTreeWalk = true;
        const std::vector<unsigned char> walked = drawnFrame(context);
        const std::vector<gl::Call> walkedCalls = recordedScene();
        mesh.drawByTreeWalk = false;

        // Call for call, with bit-equal arguments: the same triangles, the
        // same corner order, the same per-vertex values.
        ASSERT_EQ(indexedCalls.size(), walkedCalls.size()) << "lod " << lod;
        size_t vertices = 0;
        for (size_t i = 0; i < indexedCalls.size(); ++i) {
            ASSERT_EQ(indexedCalls[i].name, walkedCalls[i].name) << "lod " << lod << " call " << i;
            ASSERT_EQ(indexedCalls[i].args, walkedCalls[i].args) << "lod " << lod << " call " << i;
            vertices += indexedCalls[i].name == "vertex";
        }
        EXPECT_GT(vertices, 10000u) << "lod " << lod;

        size_t lit = 0;
        for (size_t p = 0; p < indexed.size(); p += 4) lit += indexed[p] + indexed[p + 1] + indexed[p + 2] > 0;
        EXPECT_GT(lit, indexed.size() / 4 / 20) << "lod " << lod << ": hardly anything drawn";
        EXPECT_TRUE(indexed == walked) << "lod " << lod;
    }
}

TEST(VertexArrays, PaintExactlyWhatImmediateModePaints) {
    qx::test::OffscreenContext context(160, 160);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::ScriptedSystem system;
    for (int lod : {3, 5}) {
        DancedScene scene(lod, 160, system);
        const std::vector<unsigned char> arrays = drawnFrame(context);
        gl::Recorder immediate(/*forward=*/true);
        gl::setRecorder(&immediate);
        const std::vector<unsigned char> calls = drawnFrame(context);
        gl::setRecorder(nullptr);
        size_t vertices = 0;
        for (const gl::Call& c : immediate.calls) vertices += c.name == "vertex";
        EXPECT_GT(vertices, 10000u) << "lod " << lod;
        EXPECT_TRUE(arrays == calls) << "lod " << lod;
    }
}
