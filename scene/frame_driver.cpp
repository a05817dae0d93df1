#include "scene/scene_context.h"
#include "skeleton/skeleton.h"

namespace qx {

namespace {

constexpr float beatCeiling = 40000.0f;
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
    if (beatPosition > beatCeiling) beatPosition = beatFloor;
    selectMove();
    directCamera();
    if (beatPosition < beatFloor) beatPosition = beatFloor;

    mainSkeleton.applyInterpolatedPose(beatPosition);
    // The posed bones do not contain the grounding: it is added here, after
    // what every matrix already holds.
    const Vector4& offset = mainSkeleton.getRootOffset();
    const float x = offset.x, y = offset.y, z = offset.z;
    for (int b = 0; b < translatedBones; ++b) mainSkeleton.bones[b].matrix.translate(x, y, z);

    deformMesh();

    if (energyHistory[0] > 0.0f) {
        estimateTempo();
    } else {
        beatPosition = static_cast<float>(beatPosition + silentFrameStep);
    }
}

// The mesh follows the skeleton here, on the positions of this frame: morph
// targets, skinning, re-smoothing by the level of detail (and the report of
// an invalid level), then normals and shading values. It stays empty until
// the scene owns a mesh.
void SceneContext::deformMesh() {}

}  // namespace qx
