// Golden images: for every level of detail, frames 1 and 200 of a fixed
// synthetic energy sequence, with a fixed seed and a virtual clock, compared
// with the reference pictures in tests/scene/golden/ within a tolerance.
//
// Regenerate the references (and look at every one before committing):
//   QX_UPDATE_GOLDEN=1 build/default/tests/test_scene --gtest_filter='Golden*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "support/float_compare.h"
#include "support/golden_sequence.h"
#include "support/scripted_system.h"
#include "support/sdl_offscreen.h"
#include "window/vis_window.h"

using namespace qx;

namespace {

using qx::test::golden::side;
using qx::test::golden::syntheticEnergy;

std::string goldenPath(int lod, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "lod%d_frame%03d.png", lod, frame);
    return std::string(QX_SOURCE_DIR) + "/tests/scene/golden/" + name;
}

// Pixels whose largest channel difference exceeds 24 count as differing; a
// frame matches when fewer than 0.25 % of them do and the mean difference of
// all channels stays below 1. (A different light direction already moves
// about 0.5 % of the pixels by more than that.)
::testing::AssertionResult similar(const std::vector<unsigned char>& actual, const std::vector<unsigned char>& expected) {
    if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "sizes differ";
    size_t differing = 0;
    double total = 0;
    for (size_t p = 0; p < actual.size(); p += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(actual[p + c]) - int(expected[p + c]));
            total += d;
            if (d > worst) worst = d;
        }
        if (worst > 24) ++differing;
    }
    const size_t pixels = actual.size() / 4;
    const double mean = total / (3.0 * pixels);
    if (differing * 400 >= pixels || mean >= 1.0)
        return ::testing::AssertionFailure() << differing << " of " << pixels << " pixels differ, mean difference "
                                             << mean;
    return ::testing::AssertionSuccess();
}

}  // namespace

class Golden : public testing::TestWithParam<int> {};

TEST_P(Golden, FramesMatchTheReferencePictures) {
    const int lod = GetParam();
    qx::test::OffscreenContext context(side, side);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::ScriptedSystem system;
    system.timeOfDay = qx::test::golden::timeOfDay;
    system.clock = qx::test::golden::startClock;
    levelOfDetail = lod;
    {
        qx::test::StdoutCapture quiet;
        startScene();
        resizeViewport(side, side);
        const bool update = std::getenv("QX_UPDATE_GOLDEN") != nullptr;
        for (int frame = 1; frame <= qx::test::golden::lastFrame; ++frame) {
            system.clock += qx::test::golden::frameMs;
            renderFrame(syntheticEnergy(frame));
            if (frame != 1 && frame != qx::test::golden::lastFrame) continue;
            const std::vector<unsigned char> picture = context.readFrame();
            char actualName[64];
            std::snprintf(actualName, sizeof actualName, "golden_actual_lod%d_frame%03d.png", lod, frame);
            qx::test::writePng(actualName, picture.data(), side, side);
            if (update) {
                ASSERT_TRUE(qx::test::writePng(goldenPath(lod, frame), picture.data(), side, side));
                continue;
            }
            std::vector<unsigned char> expected;
            int w = 0, h = 0;
            ASSERT_TRUE(qx::test::readPng(goldenPath(lod, frame), expected, w, h)) << goldenPath(lod, frame);
            ASSERT_EQ(w, side);
            ASSERT_EQ(h, side);
            EXPECT_TRUE(similar(picture, expected)) << "level of detail " << lod << ", frame " << frame
                                                   << " (see " << actualName << ")";
        }
    }
    deleteSceneTextures();
    releaseScene();
    levelOfDetail = 3;
}

INSTANTIATE_TEST_SUITE_P(EveryLevelOfDetail, Golden, testing::Values(1, 2, 3, 4, 5));
