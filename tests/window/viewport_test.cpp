/*
 * Checks resizeViewport() and onWindowSize() by the GL calls they issue and the globals they
 * change, not by drawn pixels. Each test puts a Recording on its stack before calling the
 * function, then inspects the names and arguments collected in rec. The context pointer, window
 * size and light direction are globals shared between tests, so a test sets the ones it depends on
 * first.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/window_globals.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"
#include "window/vis_window.h"

using namespace qx;

namespace {

// Installs a non-forwarding recorder for the lifetime of a test.
class Recording {
public:
    Recording() { gl::setRecorder(&rec); }
    // Detaches the recorder before rec is destroyed, so that later GL calls do not write through a
    // dangling pointer.
    ~Recording() { gl::setRecorder(nullptr); }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const gl::Call& c : rec.calls) n.push_back(c.name);
        return n;
    }
    // Gives the first call of that name, or null. The pointer refers into rec.calls, so further
    // recorded calls may invalidate it.
    const gl::Call* find(const std::string& name) const {
        for (const gl::Call& c : rec.calls)
            if (c.name == name) return &c;
        return nullptr;
    }
    gl::Recorder rec;
};

}  // namespace

TEST(ResizeViewport, SetsViewportFrustumAndBaseViewInOrder) {
    Recording r;
    resizeViewport(640, 480);

    const std::vector<std::string> expectedPrefix = {
        "viewport", "matrixMode", "loadIdentity", "frustum", "matrixMode", "getInteger", "loadIdentity",
        "translate", "scale", "scale", "rotate", "pushMatrix"};
    const std::vector<std::string> names = r.names();
    // An assertion, since the iterator range below would run past the end of a shorter list. Calls
    // after the prefix are left unchecked here.
    ASSERT_GE(names.size(), expectedPrefix.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expectedPrefix.size()), expectedPrefix);

    const std::vector<gl::Call>& c = r.rec.calls;
    EXPECT_EQ(c[0].args, (std::vector<double>{0, 0, 640, 480}));
    EXPECT_EQ(c[1].args[0], gl::PROJECTION);
    const std::vector<double>& f = c[3].args;  // r = 480 / 640 = 0.75
    // The vertical extent stays at -1 to 1 and the horizontal one is divided by the ratio: 1 /
    // 0.75 = 4/3.
    EXPECT_NEAR(f[0], -4.0 / 3.0, 1e-6);
    EXPECT_NEAR(f[1], 4.0 / 3.0, 1e-6);
    EXPECT_EQ((std::vector<double>(f.begin() + 2, f.end())), (std::vector<double>{-1, 1, 5, 100}));
    EXPECT_EQ(c[4].args[0], gl::MODELVIEW);
    EXPECT_EQ(c[7].args, (std::vector<double>{0, 0, -9}));
    // GL applies the last call to a vertex first. The point (1, 0, 1) is rotated to (-1, 0, -1),
    // doubled to (-2, 0, -2), mirrored to (2, 0, -2) and moved to (2, 0, -11).
    EXPECT_EQ(c[8].args, (std::vector<double>{-1, 1, 1}));
    EXPECT_EQ(c[9].args, (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(c[10].args, (std::vector<double>{180, 0, 1, 0}));
}

TEST(ResizeViewport, StartsTheCameraAndTheLight) {
    // Differs from the expected result, so the checks below pass only if the call updates it. The
    // expected vector has length 1 and leans about 16 degrees from z towards y.
    lightDirection = Vector3{0, 0, 1};
    Recording r;
    resizeViewport(450, 450);
    const std::vector<std::string> names = r.names();
    const auto base = std::find(names.begin(), names.end(), "pushMatrix");
    ASSERT_NE(base, names.end());
    EXPECT_NE(std::find(base + 1, names.end(), "light"), names.end()) << "light 0 placed after the base view";
    EXPECT_NEAR(lightDirection.x, 0.0f, 1e-6f);
    EXPECT_NEAR(lightDirection.y, 0.2756384f, 1e-6f);
    EXPECT_NEAR(lightDirection.z, 0.9612614f, 1e-6f);
}

TEST(ResizeViewport, ZeroSizedClientAreaKeepsTheProjection) {
    // Neither size gives a usable ratio: width 0 would divide by zero, and height 0 gives ratio 0,
    // which has no reciprocal.
    for (const auto& size : {std::pair<int, int>{0, 480}, std::pair<int, int>{640, 0}}) {
        Recording r;
        resizeViewport(size.first, size.second);
        EXPECT_EQ(r.find("frustum"), nullptr) << size.first << "x" << size.second;
        const gl::Call* viewport = r.find("viewport");
        ASSERT_NE(viewport, nullptr);
        EXPECT_EQ(viewport->args, (std::vector<double>{0, 0, double(size.first), double(size.second)}));
        EXPECT_NE(r.find("pushMatrix"), nullptr);
    }
}

TEST(WindowSize, IgnoredWithoutRenderingContext) {
    Recording r;
    glContext = nullptr;
    // Known values that differ from the 640 x 480 passed below, so a wrongly stored size would
    // show.
    windowWidth = 450;
    windowHeight = 450;
    onWindowSize(nullptr, 640, 480);
    EXPECT_TRUE(r.rec.calls.empty());
    EXPECT_EQ(windowWidth, 450);
    EXPECT_EQ(windowHeight, 450);
}

TEST(WindowSize, RemembersTheClientSizeWithAContext) {
    Recording r;
    int context = 0;
    // Any non-null address counts as a context here, as the recorder keeps the calls from reaching
    // a real one.
    glContext = &context;
    onWindowSize(nullptr, 0, 480);  // stored as received, even without a ratio
    EXPECT_EQ(windowWidth, 0);
    EXPECT_EQ(windowHeight, 480);
    onWindowSize(nullptr, 640, 480);
    EXPECT_EQ(windowWidth, 640);
    // The globals outlive this test while the local context does not, so the pointer is cleared
    // before it dangles.
    glContext = nullptr;
    windowWidth = windowHeight = 450;
}
