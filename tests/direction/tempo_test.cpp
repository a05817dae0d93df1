/*
 * Follows the tempo estimate from frame clocks to beat position. The measured frame rate sets the
 * length of the analysis window, the energy history inside it yields strengths for bins 5 to 9,
 * and the strongest bin pulls the tempo by one percent per frame. Each frame then advances the
 * beat by tempo / window. The tests write framesPerSecond and energyHistory directly, so each
 * stage can be checked without running the one before.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "direction/find_peak.h"
#include "direction/tempo.h"
#include "scene/scene_context.h"
#include "support/scripted_system.h"

using namespace qx;

namespace {

// An energy sequence with `cycles` cycles per window of `window` frames,
// never negative, in the newest 128 entries.
void fillCycles(SceneContext& scene, int cycles, int window) {
    // The window must match the one framesPerSecond leads to; only then does the number of cycles
    // equal the number of the bin that should win.
    for (int j = 0; j < 128; ++j) {
        scene.energyHistory[j] = static_cast<float>(0.5 + 0.5 * std::cos(2 * 3.141592653589793 * cycles * j / window));
    }
}

}  // namespace

TEST(TempoWindow, SpansAboutThreeSecondsWithinLimits) {
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float framesPerSecond;
        int32_t window;
    };
    // The window fits 3.2 seconds of frames, cut to a whole number and held between 32 and 256:
    // 32.05128 * 3.2 = 102.56 gives 102, and 100 gives 256 instead of 320. Rates that are not
    // finite or far too large for an integer fall to 32, not to the upper limit.
    const Case cases[] = {
        {5, 32},   {20, 64},       {40, 128}, {100, 256},          {32.05128f, 102},
        {0, 32},   {-20, 32},      {infinity, 32},  // a frame that took no time
        {std::numeric_limits<float>::quiet_NaN(), 32}, {1e12f, 32},
    };
    for (const Case& c : cases) EXPECT_EQ(tempoWindow(c.framesPerSecond), c.window) << c.framesPerSecond;
}

TEST(FrameRate, TenFramesOverTheElapsedMilliseconds) {
    struct Case {
        int32_t frameMs;
        float expected;
    };
    const Case cases[] = {{200, 5}, {50, 20}, {25, 40}, {10, 100}, {30, 10000.0f / 300}};
    for (const Case& c : cases) {
        qx::test::ScriptedSystem system;
        auto scene = std::make_unique<SceneContext>();
        system.clock = 1000;
        // Ten intervals need eleven readings, so these ten calls keep the initial rate of 20 and
        // the call after the loop is the first to measure. At 30 ms per frame it finds 300 ms and
        // 10000 / 300.
        for (int frame = 0; frame < 10; ++frame) {
            scene->measureFrameRate();
            EXPECT_EQ(scene->framesPerSecond, 20.0f) << "frame " << frame;  // no reading ten frames back yet
            system.clock += c.frameMs;
        }
        scene->measureFrameRate();
        EXPECT_EQ(scene->framesPerSecond, c.expected) << c.frameMs << " ms per frame";
        EXPECT_EQ(scene->frameClocks[0], system.clock);
        EXPECT_EQ(scene->frameClocks[10], 1000);
    }
    // A clock that has not moved over ten frames.
    qx::test::ScriptedSystem system;
    auto scene = std::make_unique<SceneContext>();
    // No time between the readings makes the rate infinite, and the window must still come out
    // usable.
    for (int frame = 0; frame < 11; ++frame) scene->measureFrameRate();
    EXPECT_TRUE(std::isinf(scene->framesPerSecond));
    EXPECT_EQ(tempoWindow(scene->framesPerSecond), 32);
}

TEST(FindPeak, StrictlyGreaterWinsSoTiesGoLow) {
    const float tie[16] = {0, 0, 0, 0, 0, 0.1f, 0.4f, 0.2f, 0.4f, 0.3f};
    EXPECT_EQ(findPeak(tie, 16).index, 6);
    EXPECT_EQ(findPeak(tie, 16).value, 0.4f);
    const float zeros[16] = {};
    EXPECT_EQ(findPeak(zeros, 16).index, 0);
    const float negative[3] = {-5, -2, -3};
    EXPECT_EQ(findPeak(negative, 3).index, 1);
    EXPECT_EQ(findPeak(zeros, 0).index, -1);
    // The search starts from a very low value, not from the first entry, so an entry below that
    // value is never chosen and the index stays -1, as for an empty array.
    const float tooLow[1] = {-2e10f};
    EXPECT_EQ(findPeak(tooLow, 1).index, -1);
}

TEST(Tempo, StrongestBinPullsTheTempoAndAdvancesTheBeat) {
    for (int cycles : {5, 6, 7, 8, 9}) {
        auto scene = std::make_unique<SceneContext>();
        scene->framesPerSecond = 20;  // window 64
        scene->beatPosition = 100;
        fillCycles(*scene, cycles, 64);
        scene->estimateTempo();
        // Computed in double and rounded to float once, which the exact comparison relies on. Five
        // cycles give 0.05 + 7.92 = 7.97 and a beat of 100 + 7.97 / 64.
        const float expected = static_cast<float>(0.01 * cycles + 0.99 * 8.0f);
        EXPECT_EQ(scene->tempoBin, expected) << cycles << " cycles";
        EXPECT_EQ(scene->beatPosition, 100 + expected / 64) << cycles << " cycles";
        // One call fills row 0 only; the older rows are still zero.
        for (int r = 1; r < 16; ++r) EXPECT_EQ(scene->spectrumRows[r][cycles - 5], 0.0f);
        for (int k = 5; k <= 9; ++k) {
            if (k != cycles) EXPECT_LT(scene->spectrumRows[0][k - 5], scene->spectrumRows[0][cycles - 5]);
        }
    }
    // Eight cycles keep the starting tempo: an eighth of a beat per frame.
    auto scene = std::make_unique<SceneContext>();
    scene->framesPerSecond = 20;
    fillCycles(*scene, 8, 64);
    scene->estimateTempo();
    EXPECT_EQ(scene->beatPosition, 0.125f);
}

TEST(Tempo, SevenCyclesPerWindowPullTheTempoBinTowardsSeven) {
    auto scene = std::make_unique<SceneContext>();
    scene->framesPerSecond = 40;  // window 128: every refreshed entry
    fillCycles(*scene, 7, 128);
    float tempo = 8.0f;
    for (int frame = 0; frame < 300; ++frame) {
        const float beat = scene->beatPosition;
        scene->estimateTempo();
        // Rounded to float on each frame, so that rounding builds up here just as it does in
        // tempoBin.
        tempo = static_cast<float>(0.01 * 7 + 0.99 * tempo);
        ASSERT_EQ(scene->tempoBin, tempo) << "frame " << frame;
        ASSERT_EQ(scene->beatPosition, beat + tempo / 128) << "frame " << frame;
    }
    // The gap to 7 starts at 1 and shrinks to 0.99 of itself per frame, leaving about 0.049 after
    // 300.
    EXPECT_NEAR(scene->tempoBin, 7.0 + std::pow(0.99, 300), 1e-4);  // 1 % of the difference per frame
    // The rows have been shifted: all 16 hold the same magnitudes.
    for (int r = 1; r < 16; ++r) EXPECT_EQ(scene->spectrumRows[r][2], scene->spectrumRows[0][2]);
}

TEST(Tempo, SilenceFallsToTheFloorAfterAdvancing) {
    auto scene = std::make_unique<SceneContext>();
    scene->framesPerSecond = 5;  // window 32
    scene->tempoBin = 4.0f;
    scene->beatPosition = 70;
    scene->estimateTempo();  // all five averages 0: peak 0
    // The beat moves by the tempo before the floor applies: 0.99 * 4 = 3.96, so 3.96 / 32 =
    // 0.12375. Only then is tempoBin lifted back to 4.
    EXPECT_EQ(scene->beatPosition, 70 + static_cast<float>(0.99 * 4.0f) / 32);
    EXPECT_EQ(scene->tempoBin, 4.0f);
}
