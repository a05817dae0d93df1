#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "direction/beat_lock.h"
#include "direction/camera_director.h"
#include "direction/tempo.h"
#include "scene/scene_context.h"
#include "skeleton/skeleton.h"
#include "support/float_compare.h"
#include "support/scripted_system.h"
#include "window/gl_api.h"
#include "window/system.h"

using namespace qx;

namespace {

// The music-driven frame with a scripted clock and random source, GL calls
// recorded instead of made, and a small keyframe table in mainSkeleton.
class MusicPath : public testing::Test {
protected:
    void SetUp() override {
        gl::setRecorder(&recorder);
        cameraStartClock = 0;
        cameraPreviousClock = 0;
        for (int k = 0; k < 50; ++k) {
            Keyframe& key = mainSkeleton.keyframes[k];
            for (float& a : key.angles) a = 0;
            key.angles[3 * 2 + 0] = static_cast<float>(-5 * (k % 7));  // thighs and shins swing
            key.angles[3 * 3 + 0] = static_cast<float>(4 * (k % 5));
            key.angles[3 * 6 + 0] = static_cast<float>(3 * (k % 4));
            key.angles[3 * 11 + 2] = static_cast<float>(10 * (k % 9));
            key.angles[3 * 24 + 1] = static_cast<float>(k % 11);
        }
        mainSkeleton.rootOffset = Vector4{};
        system.clock = 1000;
        qx::test::StdoutCapture silence;
        scene->startDance();
    }
    void TearDown() override {
        gl::setRecorder(nullptr);
        cameraStartClock = 0;
        cameraPreviousClock = 0;
    }

    // One frame 50 ms after the previous one.
    void frame(float energy) {
        system.clock += 50;
        scene->advanceFrame(energy);
    }

    gl::Recorder recorder;
    qx::test::ScriptedSystem system;
    std::unique_ptr<SceneContext> scene = std::make_unique<SceneContext>();
};

float energyOf(int frameNumber) {
    if (frameNumber % 37 == 36) return 0.0f;  // a silent frame now and then
    return static_cast<float>(0.6 + 0.5 * std::cos(2 * 3.141592653589793 * 7 * frameNumber / 64));
}

}  // namespace

TEST(SceneContextConstruction, StartsZeroedWithTempoAndCameraPreset) {
    auto scene = std::make_unique<SceneContext>();
    EXPECT_EQ(scene->tempoBin, 8.0f);
    EXPECT_EQ(scene->beatPosition, 0.0f);
    EXPECT_EQ(scene->danceMode, 0);
    EXPECT_EQ(scene->lastBeat, 0);
    EXPECT_EQ(scene->keyframeScheduled, 0);
    EXPECT_EQ(scene->framesPerSecond, 0.0f);
    for (float e : scene->energyHistory) ASSERT_EQ(e, 0.0f);
    for (const auto& row : scene->spectrumRows) {
        for (float m : row) ASSERT_EQ(m, 0.0f);
    }
    for (int32_t c : scene->frameClocks) ASSERT_EQ(c, 0);
    for (int s = 0; s < SceneContext::cameraSlotCount; ++s) {
        EXPECT_EQ(scene->cameraRing[s][0], -11.0f);
        EXPECT_EQ(scene->cameraRing[s][1], 175.0f);
        EXPECT_EQ(scene->cameraRing[s][2], 107.0f);
        EXPECT_EQ(scene->cameraWeights[s], 0.2f);
    }
}

TEST_F(MusicPath, BeatCourseOverHundredsOfFrames) {
    // First frame: beat 0 is unchanged for move selection, raised to 64,
    // then advanced by the first tempo estimate over a 64-frame window.
    frame(0.5f);
    EXPECT_EQ(scene->keyframeScheduled, 0);
    EXPECT_EQ(scene->lastBeat, 0);
    EXPECT_EQ(scene->framesPerSecond, 20.0f);
    EXPECT_EQ(scene->beatPosition, 64.0f + scene->tempoBin / 64);

    qx::test::StdoutCapture out;
    for (int n = 1; n < 600; ++n) {
        const float energy = energyOf(n);
        const float beatBefore = scene->beatPosition;
        const int32_t lastBeatBefore = scene->lastBeat;
        const float tempoBefore = scene->tempoBin;
        float rowsBefore[16][5];
        std::memcpy(rowsBefore, scene->spectrumRows, sizeof rowsBefore);

        frame(energy);

        const int32_t beatSeen = static_cast<int32_t>(beatBefore);
        ASSERT_EQ(scene->lastBeat, beatSeen) << "frame " << n;
        ASSERT_EQ(scene->keyframeScheduled, beatSeen != lastBeatBefore ? 1 : 0) << "frame " << n;
        if (energy > 0) {
            ASSERT_EQ(scene->beatPosition, beatBefore + scene->tempoBin / tempoWindow(scene->framesPerSecond))
                << "frame " << n;
        } else {
            ASSERT_EQ(scene->beatPosition, static_cast<float>(beatBefore + 0.15)) << "frame " << n;
            ASSERT_EQ(scene->tempoBin, tempoBefore);
            ASSERT_EQ(std::memcmp(rowsBefore, scene->spectrumRows, sizeof rowsBefore), 0);
        }
        if (n == 130) {
            for (int i = 0; i < 128; ++i) ASSERT_EQ(scene->energyHistory[i], energyOf(n - i)) << i;
            for (int i = 128; i < 256; ++i) ASSERT_EQ(scene->energyHistory[i], 0.0f) << i;
        }
    }
    // 600 frames of 50 ms: 30 s, seven camera periods of 4000 ms.
    std::string text = out.text();
    int moves = 0;
    for (size_t at = text.find("moving camera\n"); at != std::string::npos; at = text.find("moving camera\n", at + 1)) {
        ++moves;
    }
    EXPECT_EQ(moves, 7);
    // At about 2.5 beats per second the dance has gone some 75 beats on.
    EXPECT_GT(scene->beatPosition, 64 + 60);
    EXPECT_LT(scene->beatPosition, 64 + 100);
    EXPECT_LT(scene->tempoBin, 8.0f);  // pulled towards the music's 7 bins per window
    for (int b = 0; b < Skeleton::boneCount; ++b) {
        for (float m : mainSkeleton.bones[b].matrix.m) ASSERT_TRUE(std::isfinite(m)) << "bone " << b;
    }
}

TEST_F(MusicPath, BeatClampsAroundMoveSelection) {
    frame(0.5f);
    struct Case {
        float beat;
        int32_t seenBySelection;
        float posedAtLeast;
    };
    const Case cases[] = {
        {40000.5f, 64, 64},        // above the ceiling: reset before move selection
        {40000.0f, 40000, 40000},  // not above it
        {63.9f, 63, 64},           // below the floor: raised after move selection
    };
    for (const Case& c : cases) {
        scene->beatPosition = c.beat;
        frame(0.0f);  // silent: exactly 0.15 on from the posed beat
        EXPECT_EQ(scene->lastBeat, c.seenBySelection) << c.beat;
        EXPECT_EQ(scene->beatPosition, static_cast<float>(c.posedAtLeast + 0.15)) << c.beat;
        for (float a : mainSkeleton.pose.angles) ASSERT_TRUE(std::isfinite(a)) << c.beat;
    }
}

TEST_F(MusicPath, BonesAreMovedByTheRootOffsetExceptTheRoot) {
    for (int n = 0; n < 40; ++n) frame(energyOf(n));
    const Vector4 offset = mainSkeleton.getRootOffset();
    for (int b = 0; b < 20; ++b) {
        const Vector4 moved = mainSkeleton.bones[b].matrix.transform(mainSkeleton.joints[b].rest);
        const Vector4& posed = mainSkeleton.joints[b].posed;
        qx::test::expectVec4Near(moved, posed.x + offset.x, posed.y + offset.y, posed.z + offset.z, 1, 2e-6f);
    }
    const Vector4 root = mainSkeleton.bones[24].matrix.transform(mainSkeleton.joints[24].rest);
    qx::test::expectVec4Near(root, mainSkeleton.joints[24].posed.x, mainSkeleton.joints[24].posed.y,
                             mainSkeleton.joints[24].posed.z, 1, 2e-6f);
    // The lowest joint stands on the floor.
    float lowest = 1e9f;
    for (int b = 0; b < 20; ++b) lowest = std::min(lowest, mainSkeleton.joints[b].posed.y + offset.y);
    EXPECT_NEAR(lowest, 0.0f, 1e-6f);
}

TEST_F(MusicPath, TheBeatAdvancesAlikeAtEveryPosition) {
    // The same music danced from beat 100 and from beat 39000: frame by
    // frame the clock has gone equally far. (A float sum rounds each step to
    // 0.004 beats up there, shifting the tempo by several per cent.)
    const float starts[2] = {100.0f, 39000.0f};
    std::vector<double> advanced[2];
    for (int run = 0; run < 2; ++run) {
        scene = std::make_unique<SceneContext>();
        cameraStartClock = 0;
        cameraPreviousClock = 0;
        system.clock = 1000;
        qx::test::StdoutCapture silence;
        scene->startDance();
        frame(0.5f);
        scene->beatPosition = starts[run];
        for (int n = 1; n < 600; ++n) {
            frame(energyOf(n));
            advanced[run].push_back(scene->beatPosition - starts[run]);
        }
    }
    for (size_t n = 0; n < advanced[0].size(); ++n) {
        ASSERT_NEAR(advanced[1][n], advanced[0][n], 0.008) << "frame " << n;
    }
    EXPECT_GT(advanced[0].back(), 60.0);
}

TEST_F(MusicPath, WithoutBeatsTheLockLeavesTheClockAsItWas) {
    // The same music with the lock off, off with beats handed in (ignored),
    // and on but without a beat yet: frame for frame the same clock, tempo
    // and pose.
    struct Run {
        int32_t mode;
        bool beats;
    };
    const Run runs[] = {{BeatLock::specifiedClock, false}, {BeatLock::specifiedClock, true},
                        {BeatLock::hostBeats, false}, {BeatLock::ownTracker, false}};
    std::vector<std::vector<float>> reference;
    for (const Run& run : runs) {
        scene = std::make_unique<SceneContext>();
        cameraStartClock = 0;
        cameraPreviousClock = 0;
        system.clock = 1000;
        systemSeedRandom(5);
        beatLock.setMode(run.mode, 0.5f);
        qx::test::StdoutCapture silence;
        scene->startDance();
        std::vector<std::vector<float>> frames;
        for (int n = 0; n < 400; ++n) {
            if (run.beats) beatLock.submitBeat(system.clock + 50.0, 1.0f, system.clock);
            frame(energyOf(n));
            std::vector<float> state = {scene->beatPosition, scene->tempoBin, static_cast<float>(scene->lastBeat)};
            state.insert(state.end(), std::begin(mainSkeleton.pose.angles), std::end(mainSkeleton.pose.angles));
            frames.push_back(state);
        }
        if (reference.empty()) {
            reference = frames;
            continue;
        }
        for (size_t n = 0; n < frames.size(); ++n) ASSERT_EQ(frames[n], reference[n]) << "mode " << run.mode << ", frame " << n;
    }
    beatLock.setMode(BeatLock::specifiedClock, BeatLock::defaultAccent);
}
