/*
 * Checks the stage's panels through the graphics calls they issue, with no rendering context. Each
 * test sets the global light direction through a scope object, records what drawPanel or
 * drawStagePanels sends, and examines the vertex and colour arguments. The recorder has to be in
 * place before the drawing call, and both the recorder and the light are global state put back at
 * the end of the scope.
 */
#include <gtest/gtest.h>

#include "scene/shared_globals.h"
#include "scene/stage.h"
#include "window/gl_api.h"

using namespace qx;

namespace {

// Installs its recorder for the length of a scope. The pointers from named() lead into the
// recorder's own list, so use them only while this object lives and before more calls are
// recorded.
struct Recording {
    gl::Recorder recorder;
    Recording() { gl::setRecorder(&recorder); }
    ~Recording() { gl::setRecorder(nullptr); }
    std::vector<const gl::Call*> named(const char* name) const {
        std::vector<const gl::Call*> out;
        for (const gl::Call& c : recorder.calls)
            if (c.name == name) out.push_back(&c);
        return out;
    }
};

struct LightScope {
    Vector3 saved = lightDirection;
    explicit LightScope(Vector3 v) { lightDirection = v; }
    ~LightScope() { lightDirection = saved; }
};

}  // namespace

TEST(Stage, HorizontalPanelEmitsOneQuadInCornerOrder) {
    LightScope light({0, 0, 1});
    Recording rec;
    // The corner is (-1, 0, -1) and the extents are 0.1 and 2, so x runs to -0.9 and z to 1. The
    // quad starts at the far z end and goes round from there.
    drawPanel(0, 0, 0.4f, -1, 0, -1, 0.1f, 0, 2);
    ASSERT_EQ(rec.named("begin").size(), 1u);
    EXPECT_EQ(rec.named("begin")[0]->args[0], gl::QUADS);
    const auto vertices = rec.named("vertex");
    ASSERT_EQ(vertices.size(), 4u);
    const float expected[4][3] = {{-1, 0, 1}, {-0.9f, 0, 1}, {-0.9f, 0, -1}, {-1, 0, -1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(vertices[i]->args[k], expected[i][k]);
}

TEST(Stage, ShadingFollowsOrientationAndLight) {
    struct Case {
        Vector3 light;
        float dx, dy, dz;
        float blue;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0.1f, 0, 2, 0.2f},       // horizontal, light level: half
        {{0, 0, 1}, 0, 0.1f, 2, 0.2f},       // facing x: half
        {{0, 0, 1}, 2, 0.1f, 0, 0.4f},       // facing z: full
        {{0, 0.2756384f, 0.9612614f}, 0.1f, 0, 2, 0.4f * (1 + 0.2756384f) / 2},
        {{0, 0.2756384f, 0.9612614f}, 0, 0.1f, 2, 0.2f},
        {{0, 0.2756384f, 0.9612614f}, 2, 0.1f, 0, 0.4f * (1 + 0.9612614f) / 2},
        {{0, -0.5f, 0.8f}, 0.1f, 0, 2, 0.2f},  // lit from below: horizontal stays at half
    };
    // The factor is (1 + c) / 2, where c is the light's component along the flat axis and a
    // negative c counts as 0. For c = -0.5 that gives 0.4 x 0.5 = 0.2, not 0.1.
    for (const Case& c : cases) {
        LightScope light(c.light);
        Recording rec;
        drawPanel(0, 0, 0.4f, 0, 0, 0, c.dx, c.dy, c.dz);
        const auto colours = rec.named("color");
        ASSERT_EQ(colours.size(), 4u);
        for (const gl::Call* colour : colours) {
            EXPECT_EQ(colour->args[0], 0);
            EXPECT_FLOAT_EQ(float(colour->args[2]), c.blue);
        }
    }
}

TEST(Stage, ColoursClampAtOneAndPanelsWithoutAZeroExtentDrawNothing) {
    LightScope light({0, 0.96f, 0.28f});
    Recording rec;
    drawPanel(0.8f, 1.5f, 0, 0, 0, 0, 1, 0, 1);  // f = 0.98
    const auto colours = rec.named("color");
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_FLOAT_EQ(float(colours[0]->args[0]), 0.8f * 0.98f);
    // Shading comes before the clamp: 1.5 x 0.98 = 1.47 is cut to 1, while clamping first would
    // give 0.98.
    EXPECT_FLOAT_EQ(float(colours[0]->args[1]), 1.0f);

    Recording none;
    // With three non-zero extents there is no flat axis to choose a plane by, so not even a begin
    // may be sent.
    drawPanel(1, 1, 1, 0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(none.recorder.calls.empty());
}

TEST(Stage, ShaftWallsStayBlackWhateverTheLight) {
    const Vector3 lights[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.6f, 0.48f, 0.64f}};
    for (const Vector3& l : lights) {
        LightScope light(l);
        Recording rec;
        drawStagePanels();
        const auto colours = rec.named("color");
        ASSERT_EQ(colours.size(), 48u);
        // Four colours per panel make 48 for twelve panels; entries 32 to 47 belong to the last
        // four, so this depends on the shaft walls being drawn last.
        for (size_t i = 32; i < 48; ++i)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(colours[i]->args[k], 0.0);
    }
}
