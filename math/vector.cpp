/*
 * Measures distances and builds unit normals for three- and four-component vectors through shared
 * scalar helpers, leaving w out of both.
 */
#include "math/vector.h"

#include <cmath>

namespace qx {

namespace {

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

void crossNormalised(float ax, float ay, float az, float bx, float by, float bz, float& ox, float& oy,
                     float& oz) {
    float cx = ay * bz - az * by;
    float cy = az * bx - ax * bz;
    float cz = ax * by - ay * bx;
    float len = length3(cx, cy, cz);
    // The negated test also catches a NaN length; the finite test catches squares that overflow,
    // such as that of a 1e20 component.
    if (!(len > 0.0f) || !std::isfinite(len)) {
        ox = oy = oz = 0.0f;
        return;
    }
    ox = cx / len;
    oy = cy / len;
    oz = cz / len;
}

}  // namespace

float distance(const Vector3& a, const Vector3& b) { return length3(a.x - b.x, a.y - b.y, a.z - b.z); }

float distance(const Vector4& a, const Vector4& b) { return length3(a.x - b.x, a.y - b.y, a.z - b.z); }

// Just x, y and z are written, so out.w keeps the caller's value.
void unitNormal(const Vector4& a, const Vector4& b, Vector4& out) {
    crossNormalised(a.x, a.y, a.z, b.x, b.y, b.z, out.x, out.y, out.z);
}

void unitNormal(const Vector3& a, const Vector3& b, Vector3& out) {
    crossNormalised(a.x, a.y, a.z, b.x, b.y, b.z, out.x, out.y, out.z);
}

}  // namespace qx
