// Renders a cube refined twice, shaded on the processor, with its floor
// reflection below it, and leaves the frame as mesh_render.png in the
// working directory to look at.
#include <cmath>

#include "mesh_test_support.h"
#include "scene/shared_globals.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"

namespace qx {
namespace {

// Corners listed clockwise seen from outside, as the mesh's normals expect.
std::vector<std::string> cubeLines() {
    std::vector<std::string> lines;
    for (int k = 0; k < 8; ++k) {
        const float x = (k == 1 || k == 2 || k == 5 || k == 6) ? 0.5f : -0.5f;
        const float y = (k == 2 || k == 3 || k == 6 || k == 7) ? 1.1f : 0.1f;
        const float z = k >= 4 ? 0.5f : -0.5f;
        lines.push_back(test::vertexLine(x, y, z));
    }
    lines.push_back("g body");
    for (const char* f : {"f 1 2 3 4", "f 5 8 7 6", "f 1 4 8 5", "f 2 6 7 3", "f 1 5 6 2", "f 4 3 7 8"})
        lines.push_back(f);
    return lines;
}

TEST(MeshRender, RefinedCubeIsShadedTowardsTheLightAndMirroredBelowTheFloor) {
    test::OffscreenContext context(256, 256);
    if (!context.ok()) GTEST_SKIP() << "no offscreen GL: " << context.error();

    CharacterMesh mesh;
    test::parseQuietly(mesh, cubeLines());
    const float l = std::sqrt(0.5f * 0.5f + 0.6f * 0.6f + 0.62f * 0.62f);
    lightDirection = {-0.5f / l, 0.6f / l, 0.62f / l};
    test::captured([&] {
        mesh.subdivideMesh(0);
        mesh.subdivideMesh(-2);
    });

    gl::clearColor(0, 0, 0, 1);
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    gl::matrixMode(gl::PROJECTION);
    gl::loadIdentity();
    gl::frustum(-0.1, 0.1, -0.1, 0.1, 0.2, 20);
    gl::matrixMode(gl::MODELVIEW);
    gl::loadIdentity();
    gl::translatef(0, 0, -3.2f);
    gl::rotatef(25, 0, 1, 0);
    gl::enable(gl::DEPTH_TEST);
    gl::disable(gl::LIGHTING);
    gl::disable(gl::CULL_FACE);
    const float lit[3] = {0.95f, 0.8f, 0.7f}, shadow[3] = {0.25f, 0.1f, 0.15f};
    for (int c = 0; c < 3; ++c) {
        partLitColour[c] = lit[c];
        partShadowColour[c] = shadow[c];
    }
    mesh.drawGroups("body", 1);
    reflectionPass = 1;
    mesh.drawGroups("body", 1);
    reflectionPass = 0;
    gl::flush();

    std::vector<unsigned char> frame = context.readFrame();
    test::writePng("mesh_render.png", frame.data(), context.width(), context.height());
    lightDirection = {0.0f, 0.0f, 1.0f};
    for (int c = 0; c < 3; ++c) partLitColour[c] = partShadowColour[c] = 0.0f;

    auto brightness = [&](int x, int y) {
        const unsigned char* p = &frame[4 * (y * context.width() + x)];
        return p[0] + p[1] + p[2];
    };
    // The blob above the middle, its darker reflection below, background in
    // the corners; the upper left (towards the light) brighter than the
    // lower right.
    EXPECT_EQ(brightness(4, 4), 0);
    EXPECT_GT(brightness(128, 90), 200);
    EXPECT_GT(brightness(110, 70), brightness(150, 115));
    EXPECT_GT(brightness(128, 90), brightness(128, 170));
    EXPECT_GT(brightness(128, 160), 0);
}

}  // namespace
}  // namespace qx
