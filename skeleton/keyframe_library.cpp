#include <cstdio>
#include <cstring>

#include "skeleton/skeleton.h"

namespace qx {

namespace {

// A little-endian 32-bit value of the block, whatever the host's byte order.
float readFloat(const unsigned char* p) {
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void readRow(const unsigned char* p, float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = readFloat(p + 4 * i);
}

// Left and right exchanged across x = 0: where each bone's new angles come
// from and which components change sign. No x angle changes sign.
struct MirrorRule {
    int32_t source;
    float signY, signZ;
};

constexpr MirrorRule mirrorRules[Skeleton::boneCount] = {
    {0, -1, -1},   // 0 head
    {5, -1, +1},   // 1 root to hip
    {6, +1, -1},   // 2 thigh
    {7, +1, -1},   // 3 shin
    {8, -1, +1},   // 4 foot
    {1, -1, +1},   // 5
    {2, +1, -1},   // 6
    {3, +1, -1},   // 7
    {4, -1, +1},   // 8
    {9, -1, -1},   // 9 spine
    {14, -1, -1},  // 10 arm chain
    {15, -1, -1},  // 11
    {16, -1, -1},  // 12
    {17, -1, -1},  // 13
    {10, -1, -1},  // 14
    {11, -1, -1},  // 15
    {12, -1, -1},  // 16
    {13, -1, -1},  // 17
    {19, -1, -1},  // 18 fingertips
    {18, -1, -1},  // 19
    {20, +1, +1},  // 20..23 face markers
    {21, +1, +1},
    {22, +1, +1},
    {23, +1, +1},
    {24, +1, -1},  // 24 root
};

// Negation, not multiplication by -1 written out, keeps -0 for a zero angle.
float applySign(float value, float sign) { return sign < 0 ? -value : value; }

void copyPoseData(const Keyframe& from, Keyframe& to) {
    std::memcpy(to.eyes, from.eyes, sizeof to.eyes);
    std::memcpy(to.morph, from.morph, sizeof to.morph);
    std::memcpy(to.angles, from.angles, sizeof to.angles);
}

}  // namespace

void Skeleton::loadLibrary(const unsigned char* block) { loadLibrary(block, libraryBytes); }

bool Skeleton::loadLibrary(const unsigned char* block, int32_t byteCount) {
    if (!block || byteCount < libraryBytes) {
        std::printf("keyframe library too short\n");
        return false;
    }
    // The leading count always reads 200; all 200 rows of each table are read.
    const unsigned char* angleTable = block + 4;
    const unsigned char* morphTable = angleTable + libraryCount * 75 * 4;
    const unsigned char* eyeTable = morphTable + libraryCount * 15 * 4;
    for (int k = 0; k < libraryCount; ++k) {
        readRow(angleTable + k * 75 * 4, keyframes[k].angles, 75);
        readRow(morphTable + k * 15 * 4, keyframes[k].morph, 15);
        readRow(eyeTable + k * 4 * 4, keyframes[k].eyes, 4);
    }
    buildMirrors();
    return true;
}

void Skeleton::buildMirrors() {
    const int32_t entry = currentKeyframe;
    for (int32_t i = 0; i < libraryCount; ++i) {
        currentKeyframe = i;
        copyKeyframe();
        currentKeyframe = i + libraryCount;
        pasteKeyframe();
        mirrorKeyframe();
        keyframes[i + libraryCount].followUp = -1;
    }
    currentKeyframe = entry;
}

void Skeleton::copyKeyframe() {
    if (!acceptKeyframeIndex(currentKeyframe)) return;
    std::printf("copy\n");
    copyPoseData(keyframes[currentKeyframe], clipboard);
}

void Skeleton::pasteKeyframe() {
    if (!acceptKeyframeIndex(currentKeyframe)) return;
    std::printf("paste\n");
    copyPoseData(clipboard, keyframes[currentKeyframe]);
}

void Skeleton::mirrorKeyframe() {
    if (!acceptKeyframeIndex(currentKeyframe)) return;
    Keyframe& k = keyframes[currentKeyframe];
    // Every source is read before any destination is written: the pairs
    // exchange their triples.
    float old[75];
    std::memcpy(old, k.angles, sizeof old);
    for (int b = 0; b < boneCount; ++b) {
        const MirrorRule& rule = mirrorRules[b];
        k.angles[3 * b] = old[3 * rule.source];
        k.angles[3 * b + 1] = applySign(old[3 * rule.source + 1], rule.signY);
        k.angles[3 * b + 2] = applySign(old[3 * rule.source + 2], rule.signZ);
    }
    const float eyes[4] = {k.eyes[2], k.eyes[3], k.eyes[0], k.eyes[1]};
    std::memcpy(k.eyes, eyes, sizeof eyes);
}

}  // namespace qx
