// The mesh parts go to the graphics library as indexed vertex arrays,
// compiled from the subdivision trees; a recorder sees them as the
// immediate-mode calls they stand for (the stream tests of the mesh rely on
// that). Here the ways of drawing reach a real context and must paint the
// same picture: the index lists against the walk over the trees they were
// compiled from, and the arrays against their immediate-mode calls.
#include "drawing_ways.h"
#include "support/sdl_offscreen.h"

using namespace qx;

TEST(IndexedDrawing, SendsAndPaintsExactlyWhatTheTreeWalkDoesAtEveryLevel) {
    qx::test::OffscreenContext context(200, 200);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::expectIndexedDrawingMatchesTreeWalk(200, [&] { return context.readFrame(); });
}

TEST(OneSidedDrawing, PaintsExactlyWhatTwoSidedDrawingPaintsAtEveryLevel) {
    qx::test::OffscreenContext context(240, 240);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::expectOneSidedMatchesTwoSided(240, [&] { return context.readFrame(); });
}

TEST(HiddenReflection, LeftOutPaintsExactlyWhatTheWholeReflectionPaintsAtEveryLevel) {
    qx::test::OffscreenContext context(240, 240);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::expectHiddenReflectionLeftOutExactly(240, [&] { return context.readFrame(); });
}

TEST(VertexArrays, PaintExactlyWhatImmediateModePaints) {
    qx::test::OffscreenContext context(160, 160);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::ScriptedSystem system;
    const qx::test::FrameReader readFrame = [&] { return context.readFrame(); };
    for (int lod : {3, 5}) {
        qx::test::DancedScene scene(lod, 160, system);
        const std::vector<unsigned char> arrays = qx::test::drawnFrame(readFrame);
        gl::Recorder immediate(/*forward=*/true);
        gl::setRecorder(&immediate);
        const std::vector<unsigned char> calls = qx::test::drawnFrame(readFrame);
        gl::setRecorder(nullptr);
        size_t vertices = 0;
        for (const gl::Call& c : immediate.calls) vertices += c.name == "vertex";
        EXPECT_GT(vertices, 10000u) << "lod " << lod;
        EXPECT_TRUE(arrays == calls) << "lod " << lod;
    }
}
