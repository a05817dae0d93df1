// One complete target pose: a rotation per bone, morph weights and eye
// texture offsets; the skeleton's pose record also carries the schedule ring.
#pragma once

#include <cstdint>

namespace qx {

class Keyframe {
public:
    // Angles, morph weights and the ring start zeroed (no slot refers to a
    // keyframe yet); eyes from the current eyeOffsets; followUp -1.
    Keyframe();

    float angles[75];  // bone b: 3b about x, 3b+1 about y, 3b+2 about z, degrees
    float morph[15];
    Keyframe* slotKeyframes[32];  // schedule ring (pose record only)
    float slotWeights[32];
    float eyes[4];  // u, v of the first eye, then of the second
    int32_t reserved0;
    int32_t followUp;
    int32_t reserved1;
};

}  // namespace qx
