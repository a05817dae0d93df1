#include <cmath>
#include <cstdio>

#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "direction/beat_lock.h"
#include "direction/spectrum_beat_tracker.h"
#include "skeleton/skeleton.h"

namespace qx {

namespace {

constexpr float beatCeiling = 40000.0f;
// With the lock the wrap keeps the fraction of the beat, so that the phase
// stays on the music: a multiple of the ring size, the pose does not move.
constexpr double lockedWrap = 39936.0;
// How far the float beat position may stray from the exact sum of its steps:
// a tenth of a frame's step at the usual tempos.
constexpr double beatStrayLimit = 1.0 / 256.0;
constexpr float beatFloor = 64.0f;
constexpr double silentFrameStep = 0.15;
constexpr int translatedBones = 24;  // every bone but the root bone 24

}  // namespace

void SceneContext::advanceFrame(float energy) {
    // Only the newest 128 entries move; 128..255 are never written.
    for (int i = energyHistoryKept - 1; i > 0; --i) energyHistory[i] = energyHistory[i - 1];
    energyHistory[0] = energy;
    updateScene();
}

void SceneContext::updateScene() {
    measureFrameRate();
    // The beat clock is carried in double from frame to frame; a beat
    // position that anything else has written since is taken as it stands.
    if (beatPosition != beatHandedOut) beatExact = beatPosition;
    // With the beat lock driving, the clock is advanced to this frame's
    // instant here; otherwise the tempo estimate advances it at the end of
    // the frame, for the next one.
    const double now = static_cast<double>(frameClocks[0]);
    if (beatLock.mode() == BeatLock::ownTracker && frameSpectrum != nullptr) {
        spectrumBeatTracker.observe(frameSpectrum, now, beatLock);
    }
    const bool locked = beatLock.beginFrame(now);
    if (locked) {
        beatExact = beatLock.advance(beatExact, now);
        if (beatExact > beatCeiling) beatExact -= lockedWrap;
        beatPosition = static_cast<float>(beatExact);
    }
    if (beatPosition > beatCeiling) beatPosition = beatFloor, beatExact = beatFloor;
    selectMove();
    directCamera();
    if (beatPosition < beatFloor) {
        // The lock's clock keeps the fraction of its beat.
        beatExact = locked ? beatFloor + (beatExact - std::floor(beatExact)) : beatFloor;
        beatPosition = static_cast<float>(beatExact);
    }

    mainSkeleton.applyInterpolatedPose(beatLock.poseTime(beatPosition));
    // The posed bones do not contain the grounding: it is added here, after
    // what every matrix already holds.
    placeBonesOnStage();

    deformMesh();

    if (locked) {
        // The estimate keeps running for its tempo bin.
        if (energyHistory[0] > 0.0f) updateTempoEstimate();
        beatHandedOut = beatPosition;
        return;
    }
    if (energyHistory[0] > 0.0f) {
        const float step = updateTempoEstimate();
        beatPosition += step;
        beatExact += step;
    } else {
        beatPosition = static_cast<float>(beatPosition + silentFrameStep);
        beatExact += silentFrameStep;
    }
    // The float sum rounds every step to the float's precision at the
    // position, which above some thousands of beats shifts the tempo by
    // several per cent. Where it strays from the exact sum it is put back
    // on it, so the tempo does not depend on how far the dance has come.
    if (std::fabs(beatPosition - beatExact) > beatStrayLimit) beatPosition = static_cast<float>(beatExact);
    beatHandedOut = beatPosition;
    beatLock.noteFreeRunningFrame(beatExact, now);
}

void SceneContext::placeBonesOnStage() {
    const Vector4& offset = mainSkeleton.getRootOffset();
    const float x = offset.x, y = offset.y, z = offset.z;
    for (int b = 0; b < translatedBones; ++b) mainSkeleton.bones[b].matrix.translate(x, y, z);
}

// The mesh follows the skeleton here, on the positions of this frame: morph
// targets, skinning, re-smoothing by the level of detail, then normals and
// shading values.
void SceneContext::deformMesh() {
    mesh.morphVertices();
    mesh.skinVertices();
    switch (levelOfDetail) {
        case 1:
        case 2:
        case 3: mesh.refineVertices(0); break;
        case 4:
        case 5: mesh.refineVertices(1); break;
        default:
            // Only the host's Init sets the level, so this cannot happen in a
            // running module. The report does not wait for console input:
            // a plug-in must never block its host's thread.
            std::printf("invalid level of detail");
            break;
    }
    mesh.updateNormals();
}

void SceneContext::poseKeyframe(int32_t index) {
    mainSkeleton.currentKeyframe = index;
    mainSkeleton.applyKeyframe();
    placeBonesOnStage();
    deformMesh();
}

}  // namespace qx
