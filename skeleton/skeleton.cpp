/*
 * Builds the linked structure of bones and joints from a table of rest positions, and returns it
 * to an unposed state on request. The constructor allocates the two owned arrays and joins bones
 * to their parents and joints by plain pointers; the destructor frees both arrays. resetPose
 * clears the values of a pose but keeps the links, the rest positions and the keyframes.
 */
#include "skeleton/skeleton.h"

#include <cstdio>

namespace qx {

namespace {

// The hierarchy: bone k ends at joint k and starts at its parent's end joint;
// the root bone 24 starts and ends at joint 24 and has no parent.
struct BoneLayout {
    int32_t bone;
    int32_t parent;  // -1: none
    float restX, restY, restZ;  // rest position of the end joint
};

// Rows need not be in index order (19 follows 13, 0 follows 18), because the constructor indexes
// by the bone number. Each of 0..24 must appear once: a bone without a row would keep null joint
// pointers.
constexpr BoneLayout layout[Skeleton::boneCount] = {
    {24, -1, 0.0f, 0.05f, 0.0f},
    {1, 24, 0.06f, 0.05f, 0.0f},
    {2, 1, 0.08f, -0.32f, 0.04f},
    {3, 2, 0.07f, -0.815f, 0.03f},
    {4, 3, 0.07f, -0.829f, 0.16f},
    {5, 24, -0.06f, 0.05f, 0.0f},
    {6, 5, -0.08f, -0.32f, 0.04f},
    {7, 6, -0.07f, -0.815f, 0.03f},
    {8, 7, -0.07f, -0.829f, 0.16f},
    {9, 24, 0.0f, 0.4f, 0.0f},
    {10, 9, 0.21f, 0.4f, 0.0f},
    {11, 10, 0.4f, 0.4f, 0.01f},
    {12, 11, 0.61f, 0.42f, 0.0f},
    {13, 12, 0.69f, 0.42f, 0.0f},
    {19, 13, 0.74f, 0.42f, 0.0f},
    {14, 9, -0.21f, 0.4f, 0.0f},
    {15, 14, -0.4f, 0.4f, 0.01f},
    {16, 15, -0.61f, 0.42f, 0.0f},
    {17, 16, -0.69f, 0.42f, 0.0f},
    {18, 17, -0.74f, 0.42f, 0.0f},
    {0, 9, 0.0f, 0.6f, 0.0f},
    {20, 0, -0.037f, 0.63f, 0.076f},
    {21, 0, -0.037f, 0.597f, 0.0812f},
    {22, 0, 0.037f, 0.63f, 0.076f},
    {23, 0, 0.037f, 0.597f, 0.0812f},
};

}  // namespace

Skeleton mainSkeleton;

Skeleton::Skeleton() : joints{}, previousPosed{}, bones(nullptr), rootOffset{}, currentKeyframe(0), keyframes(nullptr) {
    keyframes = new Keyframe[keyframeCount];
    // Every slot points at a real keyframe from the start; weight 0 marks none as scheduled.
    for (int s = 0; s < 32; ++s) {
        pose.slotKeyframes[s] = &keyframes[0];
        pose.slotWeights[s] = 0.0f;
    }
    currentKeyframe = 0;
    for (int k = 0; k < keyframeCount; ++k) {
        for (float& a : keyframes[k].angles) a = 0.0f;
    }
    std::printf("creating skeleton");

    bones = new Bone[boneCount];
    bones[24].limitsEnabled = 1;
    for (const BoneLayout& l : layout) {
        Bone& b = bones[l.bone];
        b.parent = l.parent < 0 ? nullptr : &bones[l.parent];
        // Bone 2 has parent 1, so it runs from joint 1 to joint 2; the root gets joint 24 at both
        // ends, a segment of length zero.
        b.startJoint = &joints[l.parent < 0 ? l.bone : l.parent];
        b.endJoint = &joints[l.bone];
        joints[l.bone].rest = Vector4{l.restX, l.restY, l.restZ, 1.0f};
    }
}

bool Skeleton::acceptKeyframeIndex(int32_t index) {
    if (index >= 0 && index < keyframeCount) return true;
    std::printf("invalid keyframe index %d\n", static_cast<int>(index));
    return false;
}

Skeleton::~Skeleton() {
    delete[] bones;
    delete[] keyframes;
}

void Skeleton::resetPose() {
    for (int k = 0; k < boneCount; ++k) {
        joints[k].posed = Vector4{};
        previousPosed[k] = Vector4{};
        bones[k].matrix.loadIdentity();
        for (float& a : bones[k].angles) a = 0.0f;
    }
    rootOffset = Vector4{};
    currentKeyframe = 0;
}

}  // namespace qx
