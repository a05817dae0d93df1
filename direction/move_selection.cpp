#include <cstdio>

#include "direction/beat_lock.h"
#include "direction/camera_director.h"
#include "direction/spectrum_beat_tracker.h"
#include "scene/scene_context.h"
#include "skeleton/skeleton.h"
#include "window/system.h"

namespace qx {

namespace {

// Move classes and the first keyframe of each; mirror images lie 200 on.
enum MoveClass { calm = 0, lively = 1, energetic = 2 };
constexpr int32_t classFirstKeyframe[3] = {0, 20, 40};
constexpr int32_t mirrorOffset = 200;
constexpr int32_t primingFirstBeat = -64;

// A draw from 0 to count - 1, as the standard generator's value modulo count.
int32_t draw(int32_t count) { return systemRandom() % count; }

struct MoveChoice {
    MoveClass moveClass;
    float weight;
};

// The thresholds are compared in double precision with the float energies.
MoveChoice chooseMove(float e0, float e1, float e2) {
    const float average = static_cast<float>((e0 + e1 + e2) * 0.3333333333333333);
    if (e0 > 0.35 && e1 > 0.35 && e2 > 0.35) {  // loud: hit every keyframe sharply
        return {draw(10) < 3 ? energetic : lively, 0.0f};
    }
    if (e0 < 0.1 && e1 < 0.1 && e2 < 0.1) return {calm, 1.0f};  // quiet: melt together
    if (e0 < 0.2 && e1 < 0.2 && e2 < 0.2) return {calm, 0.5f};  // soft
    if (average < 0.2) return {calm, 0.1f};                     // low average
    if (average > 3.0) {                                        // burst
        if (draw(10) < 3) return {energetic, 0.17f};
        return {draw(10) < 7 ? lively : calm, 0.09f};
    }
    if (draw(10) < 1) return {energetic, 0.11f};  // steady
    return {draw(10) < 4 ? lively : calm, 0.07f};
}

}  // namespace

void SceneContext::selectMove() {
    // The draws of the rules are made on every call, also when the beat has
    // not changed, so the generator's sequence depends on the frame count.
    const MoveChoice choice = chooseMove(energyHistory[0], energyHistory[1], energyHistory[2]);
    const int32_t beat = static_cast<int32_t>(beatPosition);
    if (beat == lastBeat) {
        keyframeScheduled = 0;
    } else {
        int32_t index = draw(10) + classFirstKeyframe[choice.moveClass];
        if (draw(2) == 1) index += mirrorOffset;
        mainSkeleton.scheduleKeyframe(beat, index, choice.weight);
        keyframeScheduled = 1;
    }
    lastBeat = beat;
}

void SceneContext::startDance() {
    danceMode = 1;
    beatLock.restart();
    spectrumBeatTracker.restart();
    beatPosition = 0.0f;
    cameraStartClock = static_cast<double>(systemElapsedMs());
    // A new dance starts a new camera timeline: the previous update's clock
    // of an earlier start in the same loading would otherwise count as a
    // period boundary and move the camera in the first frame.
    cameraPreviousClock = 0.0;
    mainSkeleton.buildMirrors();
    // 65 different integer beats: each schedules one keyframe, and the last
    // 32 of them fill the whole ring.
    for (int32_t i = primingFirstBeat; i <= 0; ++i) {
        beatPosition = static_cast<float>(i);
        selectMove();
    }
    std::printf("done\n");
}

}  // namespace qx
