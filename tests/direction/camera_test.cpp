/*
 * Drives the camera with a scripted clock and scripted random draws and judges it by the GL calls
 * it makes. The fixture installs a recorder; each camera update ends in eight calls that carry
 * distance, pitch and yaw at fixed positions, which expectView picks out. Other tests compare
 * whole call sequences, or run the same frames from different clock origins. The clocks, the
 * recorder and lightDirection are global, so every test must start from a known state.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded.h"
#include "direction/camera_director.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "support/float_compare.h"
#include "support/scripted_system.h"
#include "window/gl_api.h"

using namespace qx;

namespace {

// The camera's clocks, the recorder and lightDirection, restored per test.
class Camera : public testing::Test {
protected:
    // The member initialisers have built the scene before this runs, so GL calls made during
    // construction do not reach the recorder. A start clock of zero counts as unset.
    void SetUp() override {
        cameraStartClock = 0;
        cameraPreviousClock = 0;
        gl::setRecorder(&recorder);
        savedLight = lightDirection;
    }
    void TearDown() override {
        gl::setRecorder(nullptr);
        cameraStartClock = 0;
        cameraPreviousClock = 0;
        lightDirection = savedLight;
    }

    // pitch, yaw, distance as the last applyCamera handed them to GL.
    void expectView(float pitch, float yaw, float distance, float tolerance) {
        // Stops before the subtraction below, which is unsigned and would wrap round to a huge
        // index with fewer than eight calls recorded.
        ASSERT_GE(recorder.calls.size(), 8u);
        const size_t first = recorder.calls.size() - 8;
        // The distance reaches GL scaled by 0.1, 107 as 10.7, so its tolerance shrinks by the same
        // factor.
        EXPECT_NEAR(recorder.calls[first + 2].args[2], distance * 0.1, tolerance * 0.1);
        EXPECT_NEAR(recorder.calls[first + 3].args[0], pitch, tolerance);
        EXPECT_NEAR(recorder.calls[first + 4].args[0], yaw, tolerance);
    }

    gl::Recorder recorder;
    // Must stay declared before scene: members are built in this order, and makeScene needs system
    // for the draws and their count.
    qx::test::ScriptedSystem system;
    std::unique_ptr<SceneContext> scene = makeScene();
    Vector3 savedLight;

    // The hair's texture offsets draw while the scene is constructed; the
    // counts below are the camera's own.
    std::unique_ptr<SceneContext> makeScene() {
        auto made = std::make_unique<SceneContext>();
        system.draws = 0;
        return made;
    }
};

using Expected = std::vector<std::pair<std::string, std::vector<double>>>;

// The size checks are ASSERTs because the indexing after them relies on equal lengths. A failure
// leaves only this helper; the calling test goes on.
void expectCalls(const gl::Recorder& r, const Expected& expected) {
    ASSERT_EQ(r.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.calls[i].name, expected[i].first) << "call " << i;
        ASSERT_EQ(r.calls[i].args.size(), expected[i].second.size()) << "call " << i;
        for (size_t a = 0; a < expected[i].second.size(); ++a) {
            EXPECT_NEAR(r.calls[i].args[a], expected[i].second[a], 1e-6) << "call " << i << " argument " << a;
        }
    }
}

}  // namespace

TEST_F(Camera, HalfAPeriodInViewsPresetZeroScaledByTheKernelSum) {
    // At clock 3000, 2000 ms have passed since the start, half of the 4000 ms period. The
    // smoothing weights add up to 0.99232 rather than 1, which takes the pitch from -11 to about
    // -10.9.
    system.clock = 1000;
    cameraStartClock = 1000;
    system.clock = 3000;  // s = 0.5
    qx::test::StdoutCapture out;
    scene->directCamera();
    EXPECT_EQ(out.text(), "");
    expectView(-11 * 0.99232f, 175 * 0.99232f, 107 * 0.99232f, 2e-3f);  // -10.9, 173.7, 106.2
    EXPECT_EQ(cameraPreviousClock, 3000.0f);
    EXPECT_EQ(system.draws, 0);
}

TEST_F(Camera, AnUnsetStartClockIsTakenFromTheFirstUpdate) {
    system.clock = 777;
    scene->directCamera();
    EXPECT_EQ(cameraStartClock, 777.0f);
    EXPECT_EQ(cameraPreviousClock, 777.0f);
    // s = 0: the pitch is sampled from 0 and moved to 0.001 at the node;
    // yaw and distance take 0.001 from the start.
    expectView(-11 * 1.00058f, 175, 107, 2e-3f);
}

TEST_F(Camera, OnePresetPerCallFourPeriodsAhead) {
    cameraStartClock = 1000;
    struct Step {
        int32_t clock;
        int draw;       // -1: no preset is drawn
        int slot;
    };
    // S counts whole periods of 4000 ms since clock 1000, and the preset goes into slot (S + 4)
    // mod 32: 13500 gives 12500 / 4000 = 3 and slot 7, 113000 gives 28 and slot 0. Periods jumped
    // over are not made up.
    const Step steps[] = {
        {4999, -1, 0},        // S = 0 still
        {5000, 3, 5},         // S = 1: slot 5 gets preset 3
        {13500, 6, 7},        // S jumps 1 -> 3: only slot 7
        {21000, 9, 9},        // S jumps 3 -> 5: only slot 9, slot 8 keeps its view
        {113000, 13, 0},      // S = 28: slot 0 (draw modulo 10: preset 3)
    };
    const float* presets = qx::assets::cameraPresets();
    float before[32][3];
    for (const Step& st : steps) {
        std::copy(&scene->cameraRing[0][0], &scene->cameraRing[0][0] + 96, &before[0][0]);
        system.clock = st.clock;
        const int drawsBefore = system.draws;
        if (st.draw >= 0) system.script({st.draw});
        qx::test::StdoutCapture out;
        scene->directCamera();
        EXPECT_EQ(out.text(), st.draw >= 0 ? "moving camera\n" : "") << st.clock;
        EXPECT_EQ(system.draws, drawsBefore + (st.draw >= 0 ? 1 : 0));
        for (int slot = 0; slot < 32; ++slot) {
            for (int c = 0; c < 3; ++c) {
                // Presets lie four floats apart and the first three go into the ring; draw 13
                // picks preset 13 % 10 = 3.
                const float expected =
                    st.draw >= 0 && slot == st.slot ? presets[4 * (st.draw % 10) + c] : before[slot][c];
                EXPECT_EQ(scene->cameraRing[slot][c], expected) << "clock " << st.clock << " slot " << slot;
            }
            EXPECT_EQ(scene->cameraWeights[slot], 0.2f);
        }
    }
    EXPECT_EQ(scene->cameraRing[8][1], 175.0f);
}

TEST_F(Camera, ApplyCameraReplacesTheTopOfTheStack) {
    // Popping before pushing leaves the stack as deep as it was, however often the camera is
    // applied.
    SceneContext::applyCamera(-10, 190, 50);
    expectCalls(recorder, {{"popMatrix", {}},
                           {"pushMatrix", {}},
                           {"translate", {0, 0, 5}},
                           {"rotate", {-10, 1, 0, 0}},
                           {"rotate", {190, 0, 1, 0}},
                           {"translate", {0, -0.4, 0}},
                           {"translate", {0, -1.3, 0}},
                           {"scale", {2, 2, 2}}});
}

TEST_F(Camera, ApplyCameraAndLightSetsTheLightAndItsDirection) {
    // The light has its own push and pop, so its rotations do not leak into the view. GL
    // transforms a light position by the matrix current at the call, hence both rotations precede
    // POSITION; the final 0 there makes the light directional.
    SceneContext::applyCameraAndLight(-11, 180, 74, 0, -6);
    expectCalls(recorder, {{"popMatrix", {}},
                           {"pushMatrix", {}},
                           {"translate", {0, 0, -0.6}},
                           {"rotate", {-11, 1, 0, 0}},
                           {"rotate", {180, 0, 1, 0}},
                           {"disable", {gl::LIGHTING}},
                           {"shadeModel", {gl::SMOOTH}},
                           {"pushMatrix", {}},
                           {"rotate", {74, 1, 0, 0}},
                           {"rotate", {0, 0, 1, 0}},
                           {"light", {gl::LIGHT0, gl::AMBIENT, 0.2, 0.2, 0.2, 1}},
                           {"light", {gl::LIGHT0, gl::DIFFUSE, 0.8, 0.8, 0.8, 1}},
                           {"light", {gl::LIGHT0, gl::POSITION, 0, 0, -5, 0}},
                           {"enable", {gl::LIGHT0}},
                           {"popMatrix", {}}});
    struct Case {
        float pitch, yaw;
        Vector3 direction;
    };
    // The directions fit (sin pitch * sin yaw, cos pitch, sin pitch * cos yaw); 74 and 0 give (0,
    // cos 74, sin 74).
    const Case cases[] = {{74, 0, {0, 0.2756384f, 0.9612614f}}, {90, 90, {1, 0, 0}}, {0, 0, {0, 1, 0}}};
    for (const Case& c : cases) {
        SceneContext::applyCameraAndLight(-11, 180, c.pitch, c.yaw, -6);
        EXPECT_NEAR(lightDirection.x, c.direction.x, 2e-6f) << c.pitch << ", " << c.yaw;
        EXPECT_NEAR(lightDirection.y, c.direction.y, 2e-6f) << c.pitch << ", " << c.yaw;
        EXPECT_NEAR(lightDirection.z, c.direction.z, 2e-6f) << c.pitch << ", " << c.yaw;
    }
}

TEST_F(Camera, TheViewAndFrameRateDoNotDependOnHowLongTheClockHasRun) {
    // The same 40 s of frames with the clock starting at 1 s, at 40 hours
    // (where a float of the milliseconds steps by 16 ms) and 10 s before the
    // 32-bit count wraps round: the same views, the same frame rates.
    const int32_t starts[] = {1000, 40 * 3600 * 1000, INT32_MAX - 10000};
    struct Frame {
        float distance, pitch, yaw, framesPerSecond;
        bool moved;
    };
    std::vector<Frame> reference;
    for (int32_t start : starts) {
        scene = makeScene();
        cameraStartClock = 0;
        cameraPreviousClock = 0;
        // Seeded after makeScene, whose construction draws as well, so that the runs begin their
        // presets from the same state.
        systemSeedRandom(1);
        std::vector<Frame> frames;
        // Integer division puts the frames at 0, 16, 33, 50 ms and so on. The sum is unsigned
        // because signed overflow is undefined; from the last start, frame 600 lands on INT32_MAX
        // and frame 601 turns negative.
        for (int n = 0; n < 2400; ++n) {
            // 16 or 17 ms apart, as at 60 frames a second; the count wraps.
            system.clock = static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(n * 50 / 3));
            recorder.calls.clear();
            qx::test::StdoutCapture out;
            scene->measureFrameRate();
            scene->directCamera();
            ASSERT_EQ(recorder.calls.size(), 8u);
            frames.push_back(Frame{static_cast<float>(recorder.calls[2].args[2]),
                                   static_cast<float>(recorder.calls[3].args[0]),
                                   static_cast<float>(recorder.calls[4].args[0]), scene->framesPerSecond,
                                   !out.text().empty()});
        }
        // The first start supplies the reference; the later runs must equal it exactly, without a
        // tolerance.
        if (reference.empty()) {
            reference = frames;
            continue;
        }
        for (size_t n = 0; n < frames.size(); ++n) {
            ASSERT_EQ(frames[n].distance, reference[n].distance) << "start " << start << ", frame " << n;
            ASSERT_EQ(frames[n].pitch, reference[n].pitch) << "start " << start << ", frame " << n;
            ASSERT_EQ(frames[n].yaw, reference[n].yaw) << "start " << start << ", frame " << n;
            ASSERT_EQ(frames[n].framesPerSecond, reference[n].framesPerSecond) << "start " << start << ", frame " << n;
            ASSERT_EQ(frames[n].moved, reference[n].moved) << "start " << start << ", frame " << n;
        }
    }
    int moves = 0;
    for (const Frame& f : reference) moves += f.moved ? 1 : 0;
    // The last frame comes at 2399 * 50 / 3 = 39983 ms, just short of a tenth move.
    EXPECT_EQ(moves, 9);  // 40 s: a preset every 4 s
    // Ten frames take 166 or 167 ms, which reads as 60.24 or 59.88.
    EXPECT_NEAR(reference.back().framesPerSecond, 60.0f, 0.5f);
}
