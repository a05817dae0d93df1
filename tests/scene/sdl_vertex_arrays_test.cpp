// The mesh parts go to the graphics library as vertex arrays; a recorder sees
// them as the immediate-mode calls they stand for (the stream tests of the
// mesh rely on that). Here both ways reach a real context and must paint the
// same picture.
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

TEST(VertexArrays, PaintExactlyWhatImmediateModePaints) {
    qx::test::OffscreenContext context(160, 160);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::ScriptedSystem system;
    for (int lod : {3, 5}) {
        levelOfDetail = lod;
        {
            qx::test::StdoutCapture quiet;
            startScene();
            resizeViewport(160, 160);
            for (int frame = 0; frame < 30; ++frame) {
                system.clock += 17;
                renderFrame(frame % 8 < 2 ? 2.0f : 0.3f);
            }
        }
        auto draw = [&]() {
            gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
            currentScene->drawScene();
            gl::flush();
            return context.readFrame();
        };
        const std::vector<unsigned char> arrays = draw();
        gl::Recorder immediate(/*forward=*/true);
        gl::setRecorder(&immediate);
        const std::vector<unsigned char> calls = draw();
        gl::setRecorder(nullptr);
        size_t vertices = 0;
        for (const gl::Call& c : immediate.calls) vertices += c.name == "vertex";
        EXPECT_GT(vertices, 10000u) << "lod " << lod;
        EXPECT_TRUE(arrays == calls) << "lod " << lod;
        deleteSceneTextures();
        releaseScene();
    }
    levelOfDetail = 3;
}
