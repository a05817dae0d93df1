// The stage's colours as they reach the frame buffer, on a real (offscreen)
// OpenGL context.
#include <gtest/gtest.h>

#include "scene/shared_globals.h"
#include "scene/stage.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"

using namespace qx;

namespace {

// One of dx, dy and dz is zero in each case, and that flat axis decides which light component
// shades the panel.
struct PanelCase {
    const char* what;
    float dx, dy, dz;
    float rotateAngle, rx, ry, rz;  // turns the panel's plane to face the viewer
    int expectedBlue;
};

}  // namespace

TEST(StagePixels, FrameBluesUnderTheResizeLight) {
    qx::test::OffscreenContext context(32, 32);
    ASSERT_TRUE(context.ok()) << context.error();
    const Vector3 saved = lightDirection;
    lightDirection = {0, 0.2756384f, 0.9612614f};
    // 0.4 x (1 + 0.2756384) / 2, 0.4 / 2 and 0.4 x (1 + 0.9612614) / 2, in bytes.
    const PanelCase cases[] = {
        {"horizontal", 2, 0, 2, 90, 1, 0, 0, 65},
        {"x-facing", 0, 2, 2, 90, 0, 1, 0, 51},
        {"z-facing", 2, 2, 0, 0, 0, 0, 1, 100},
    };
    for (const PanelCase& c : cases) {
        gl::clearColor(0, 0, 0, 1);
        gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
        gl::matrixMode(gl::PROJECTION);
        gl::loadIdentity();
        gl::matrixMode(gl::MODELVIEW);
        gl::loadIdentity();
        gl::rotatef(c.rotateAngle, c.rx, c.ry, c.rz);
        // An extent of 2 starting at -1 spans -1..1, so under the identity projection the turned
        // panel fills the whole view. The flat axis starts at 0, which keeps the plane through the
        // origin and the rotation.
        drawPanel(0, 0, 0.4f, c.dx == 0 ? 0 : -1, c.dy == 0 ? 0 : -1, c.dz == 0 ? 0 : -1, c.dx, c.dy, c.dz);
        const std::vector<unsigned char> frame = context.readFrame();
        // Four bytes per pixel, rows of 32: pixel (16, 16) begins at byte 2112, well inside the
        // panel.
        const unsigned char* centre = &frame[(16 * 32 + 16) * 4];
        EXPECT_EQ(centre[0], 0) << c.what;
        EXPECT_EQ(centre[1], 0) << c.what;
        // For z-facing, 0.4 x 1.9612614 / 2 = 0.39225, and times 255 that is 100.02, stored as
        // 100.
        EXPECT_EQ(centre[2], c.expectedBlue) << c.what;
    }
    lightDirection = saved;
}
