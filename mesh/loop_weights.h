// The centre weight of Loop's vertex rule and the shading curve, shared by
// the per-vertex operations and the compiled per-frame passes.
#pragma once

#include <cmath>
#include <cstdint>

#include "scene/shared_globals.h"

namespace qx {

// d = n·α / (1 − α) for valence n (1..20), with 6.28318 rather than 2π: the
// shape was tuned with these weights.
float loopCentreWeight(int32_t n);

// Unit normal from the sum of the face normals; a zero sum has no direction.
inline void normaliseInto(float sx, float sy, float sz, float* normal) {
    const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length > 0.0f) {
        normal[0] = sx / length;
        normal[1] = sy / length;
        normal[2] = sz / length;
    } else {
        normal[0] = normal[1] = normal[2] = 0.0f;
    }
}

// The side away from the light is compressed below 0.8, so that it never
// falls to full shadow: values lie between -0.46 and 1.
// The value at the terminator, a normal square to the light.
constexpr float terminatorShade = 0.8f - 0.8f * 0.7f;

inline float shadeOf(const float* normal) {
    float s = normal[0] * lightDirection.x + normal[1] * lightDirection.y + normal[2] * lightDirection.z;
    if (s < 0.8f) s = 0.8f - (0.8f - s) * 0.7f;
    return s;
}

}  // namespace qx
