// The character's one skeleton: 25 joints and bones in a fixed hierarchy, the
// keyframe library with its mirror images, and the pose record through which
// keyframes are scheduled on beats and interpolated.
#pragma once

#include <cstdint>

#include "math/matrix4.h"
#include "skeleton/keyframe.h"

namespace qx {

class VertexStore;

struct Joint {
    Vector4 rest;    // (x, y, z, 1), fixed at construction
    Vector4 posed;   // position in the current pose; (0,0,0,0) until posed
};

class Bone {
public:
    Matrix4 matrix;  // rest-pose points to posed points (first field: the hair reads it)
    Bone* parent = nullptr;
    Joint* startJoint = nullptr;
    Joint* endJoint = nullptr;
    float angles[3] = {0, 0, 0};  // degrees about x, y, z
    int32_t limitsEnabled = 0;

    // Distance from p to the bone's rest segment (start joint to end joint).
    float segmentDistance(const Vector4& p) const;
    void buildBoneMatrix(float x, float y, float z);
};

class Skeleton {
public:
    static constexpr int boneCount = 25;
    static constexpr int libraryCount = 200;
    static constexpr int keyframeCount = 2 * libraryCount;  // with the mirror images
    // The embedded library block: count, then the angle, morph and eye tables.
    static constexpr int32_t libraryBytes = 4 + libraryCount * (75 + 15 + 4) * 4;

    Skeleton();
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    Joint joints[boneCount];
    Vector4 previousPosed[boneCount];
    Bone* bones;  // owned array of 25
    Vector4 rootOffset;
    int32_t currentKeyframe;
    Keyframe* keyframes;  // owned array of 400: 0..199 embedded, 200..399 mirrors
    Keyframe pose;
    Keyframe clipboard;

    // Keyframe library. The block holds libraryBytes bytes; the sized form
    // refuses a shorter (or missing) block with a diagnostic and changes
    // nothing, and tells whether it loaded.
    void loadLibrary(const unsigned char* block);
    bool loadLibrary(const unsigned char* block, int32_t byteCount);
    void buildMirrors();
    void copyKeyframe();
    void pasteKeyframe();
    void mirrorKeyframe();

    // Scheduling and posing. An index or currentKeyframe outside 0..399 is
    // refused with a diagnostic and changes nothing.
    void scheduleKeyframe(int32_t beat, int32_t index, float weight);
    void interpolatePose(float time);
    void applyInterpolatedPose(float time);
    void applyKeyframe();
    void computeBoneMatrices();
    void savePreviousJoints();
    // Back to the state of a freshly loaded library before any pose: identity
    // matrices, zero angles, unposed joints, no root offset. A new start of a
    // module begins from here, so that it dances exactly as the first one.
    void resetPose();
    void groundRoot();
    const Vector4& getRootOffset() const { return rootOffset; }

    // True for 0..399; otherwise prints "invalid keyframe index N\n".
    static bool acceptKeyframeIndex(int32_t index);

    // Binds every index-map entry of the store to its nearest bone among
    // 0..19, by rest positions (defined with the mesh code).
    void bindVertices(VertexStore& store);
};

// Band-limited interpolation of a 32-slot ring at time t: neighbour smoothing
// by the weights, then a nine-term sin(x)/x reconstruction. t may be moved by
// the node guard; the moved value is written back so that it carries over to
// the next quantity sampled in the same call.
float sampleRing(const float values[32], const float weights[32], float& t);

extern Skeleton mainSkeleton;

}  // namespace qx
