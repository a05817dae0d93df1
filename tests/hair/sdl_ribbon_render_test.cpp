// Renders a ring of ribbons offscreen with the hair's lighting set-up and
// leaves the frame as ribbon_render.png in the working directory to look at.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hair/ribbon_set.h"
#include "support/float_compare.h"
#include "support/sdl_offscreen.h"
#include "tests/hair/record_block.h"
#include "window/gl_api.h"

using namespace qx;

namespace {

// Eight faces round a head of radius 0.3 at height 1.8: a narrow root edge
// on the circle and a tip corner further out and lower.
std::vector<std::string> ringOfFaces() {
    std::vector<std::string> lines;
    char line[40];
    for (int f = 0; f < 8; ++f) {
        const float a = 0.4f * static_cast<float>(f) - 1.4f;
        const float b = a + 0.25f;
        const float c = a + 0.12f;
        // File coordinates: our y is the file's z, our z the file's -y.
        std::snprintf(line, sizeof line, "v %.4f %.4f 1.8", 0.3f * std::sin(a), -0.3f * std::cos(a));
        lines.push_back(line);
        std::snprintf(line, sizeof line, "v %.4f %.4f 1.8", 0.3f * std::sin(b), -0.3f * std::cos(b));
        lines.push_back(line);
        std::snprintf(line, sizeof line, "v %.4f %.4f 1.6", 0.7f * std::sin(c), -0.7f * std::cos(c));
        lines.push_back(line);
    }
    for (int f = 0; f < 8; ++f) {
        std::snprintf(line, sizeof line, "f %d %d %d", 3 * f + 1, 3 * f + 2, 3 * f + 3);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(RibbonRender, LitRibbonsHangBelowTheirRoots) {
    test::OffscreenContext context(256, 256);
    if (!context.ok()) GTEST_SKIP() << "no offscreen GL: " << context.error();

    RibbonSet set;
    std::vector<std::string> lines = ringOfFaces();
    std::vector<char> block = test::recordBlock(lines);
    {
        test::StdoutCapture quiet;
        set.loadRibbons(block.data(), static_cast<int32_t>(lines.size()));
        quiet.text();
    }
    ASSERT_EQ(set.ribbonCount, 16);

    gl::clearColor(0, 0, 0, 1);
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    gl::matrixMode(gl::PROJECTION);
    gl::loadIdentity();
    gl::frustum(-0.1, 0.1, -0.1, 0.1, 0.2, 20);
    gl::matrixMode(gl::MODELVIEW);
    gl::loadIdentity();
    gl::translatef(0, -1.2f, -2.5f);
    gl::rotatef(20, 0, 1, 0);
    const float light[4] = {0.3f, 0.5f, 1, 0};
    const float white[4] = {1, 1, 1, 1};
    const float ambient[4] = {0.99f, 0.99f, 0.99f, 1};
    const float dim[4] = {0.1f, 0.1f, 0.1f, 1};
    gl::lightfv(gl::LIGHT0, gl::POSITION, light);
    gl::lightfv(gl::LIGHT0, gl::DIFFUSE, white);
    gl::lightfv(gl::LIGHT0, gl::AMBIENT, dim);
    gl::enable(gl::LIGHT0);
    gl::enable(gl::DEPTH_TEST);
    gl::materialfv(gl::FRONT, gl::AMBIENT, ambient);
    gl::materialfv(gl::FRONT, gl::DIFFUSE, white);
    gl::disable(gl::CULL_FACE);
    gl::enable(gl::LIGHTING);

    Matrix4 head;
    head.loadRotate(0.3f, 0, 1, 0);
    set.followHead(head);
    auto drawn = [&](bool oneBatch) {
        gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
        set.drawAsOneBatch = oneBatch;
        set.drawAll();
        gl::flush();
        return context.readFrame();
    };
    const std::vector<unsigned char> perRibbon = drawn(false);
    std::vector<unsigned char> frame = drawn(true);
    gl::disable(gl::LIGHTING);
    // Drawn as one batch, the set paints exactly what a batch per ribbon paints.
    EXPECT_TRUE(frame == perRibbon);
    test::writePng("ribbon_render.png", frame.data(), context.width(), context.height());

    // Rows above the roots stay empty; the hanging strips cover rows below.
    auto litInRows = [&](int from, int to) {
        int lit = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < context.width(); ++x) {
                const unsigned char* p = &frame[4 * (y * context.width() + x)];
                lit += p[0] + p[1] + p[2] > 60;
            }
        return lit;
    };
    EXPECT_EQ(litInRows(0, 40), 0);
    EXPECT_GT(litInRows(100, 256), 2000);
}
