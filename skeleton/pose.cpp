#include <cmath>
#include <cstddef>

#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"

namespace qx {

namespace {

constexpr int32_t scheduleLead = 4;
constexpr double centreZone = 0.1;

// Parents come before their children; the face markers 20..23 are never
// evaluated.
constexpr int32_t evaluationOrder[] = {24, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 18, 19};

// Element i of one field across the 32 ring slots, sampled at t (which the
// node guard may move).
template <std::size_t N>
float sampleField(const Keyframe& pose, const float (Keyframe::*field)[N], int i, float& t) {
    float values[32];
    for (int j = 0; j < 32; ++j) values[j] = (pose.slotKeyframes[j]->*field)[i];
    return sampleRing(values, pose.slotWeights, t);
}

}  // namespace

void Skeleton::scheduleKeyframe(int32_t beat, int32_t index, float weight) {
    if (!acceptKeyframeIndex(index)) return;
    const int32_t slot = (((beat + scheduleLead) % 32) + 32) % 32;
    pose.slotKeyframes[slot] = &keyframes[index];
    pose.slotWeights[slot] = weight;
}

void Skeleton::interpolatePose(float time) {
    // One time for all 94 quantities: a move by the node guard carries over.
    float t = time;
    for (int q = 0; q < 75; ++q) pose.angles[q] = sampleField(pose, &Keyframe::angles, q, t);
    for (int q = 0; q < 15; ++q) pose.morph[q] = sampleField(pose, &Keyframe::morph, q, t);
    for (int q = 0; q < 4; ++q) pose.eyes[q] = sampleField(pose, &Keyframe::eyes, q, t);
}

void Skeleton::applyInterpolatedPose(float time) {
    savePreviousJoints();
    interpolatePose(time);
    for (int i = 0; i < 4; ++i) eyeOffsets[i] = pose.eyes[i];
    for (int i = 0; i < 15; ++i) morphWeights[i] = pose.morph[i];
    for (int b = 0; b < boneCount; ++b) {
        for (int c = 0; c < 3; ++c) bones[b].angles[c] = pose.angles[3 * b + c];
    }
    computeBoneMatrices();
}

void Skeleton::applyKeyframe() {
    if (!acceptKeyframeIndex(currentKeyframe)) return;
    const Keyframe& k = keyframes[currentKeyframe];
    for (int i = 0; i < 15; ++i) morphWeights[i] = k.morph[i];
    for (int i = 0; i < 4; ++i) eyeOffsets[i] = k.eyes[i];
    for (int b = 0; b < boneCount; ++b) {
        for (int c = 0; c < 3; ++c) bones[b].angles[c] = k.angles[3 * b + c];
    }
    computeBoneMatrices();
    // A static pose has no drift to carry: only the lift onto the floor stays.
    rootOffset.x = 0.0f;
    rootOffset.z = 0.0f;
    rootOffset.w = 0.0f;
}

void Skeleton::computeBoneMatrices() {
    savePreviousJoints();
    for (int32_t b : evaluationOrder) {
        Bone& bone = bones[b];
        bone.buildBoneMatrix(bone.angles[0], bone.angles[1], bone.angles[2]);
    }
    groundRoot();
}

void Skeleton::savePreviousJoints() {
    for (int k = 0; k < boneCount; ++k) previousPosed[k] = joints[k].posed;
}

void Skeleton::groundRoot() {
    // The lowest joint carries the weight; ties go to the lower index.
    int32_t lowest = 0;
    for (int k = 1; k < boneCount; ++k) {
        if (joints[k].posed.y < joints[lowest].posed.y) lowest = k;
    }
    const Vector4& now = joints[lowest].posed;
    float dx = previousPosed[lowest].x - now.x;
    float dz = previousPosed[lowest].z - now.z;
    const float r = std::sqrt(rootOffset.x * rootOffset.x + rootOffset.z * rootOffset.z);
    const float h = 1.0f - r;
    // Outside the centre zone a step that leads further out is damped, and
    // reversed once the dancer is more than one unit from the middle.
    if ((rootOffset.x < -centreZone && dx < 0.0f) || (rootOffset.x > centreZone && dx > 0.0f)) dx *= h;
    if ((rootOffset.z < -centreZone && dz < 0.0f) || (rootOffset.z > centreZone && dz > 0.0f)) dz *= h;
    rootOffset.x += dx;
    rootOffset.z += dz;
    rootOffset.y = -now.y;
    rootOffset.w = 0.0f;
}

}  // namespace qx
