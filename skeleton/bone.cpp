/*
 * Measures how far a point lies from a bone's rest segment, and builds the bone's matrix from
 * three angles in degrees. Each matrix starts from the parent's, so parents must be built before
 * their children. The build also writes the end joint's posed position, so it changes joint state
 * as well as the matrix.
 */
#include <cmath>

#include "skeleton/skeleton.h"

namespace qx {

namespace {

// 3.14159 / 180: the design's own degree factor, not pi / 180.
constexpr double degreesToRadians = 0.01745327777777778;

constexpr float jointLimit = 85.0f;
constexpr int32_t angleBudget = 80;

float clampAngle(float a) {
    if (a < -jointLimit) return -jointLimit;
    if (a > jointLimit) return jointLimit;
    return a;
}

float radians(float degrees) { return static_cast<float>(degrees * degreesToRadians); }

}  // namespace

float Bone::segmentDistance(const Vector4& p) const {
    const Vector4& a = startJoint->rest;
    const Vector4& b = endJoint->rest;
    const float ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
    const float length = std::sqrt(ex * ex + ey * ey + ez * ez);
    // A bone whose joints coincide has no direction; returning here avoids dividing by zero below.
    if (length == 0.0f) return distance(p, a);
    float t = ((p.x - a.x) * ex + (p.y - a.y) * ey + (p.z - a.z) * ez) / (length * length);
    // Clamping t makes points beyond either end measure to the nearest joint.
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const Vector4 nearest{a.x + t * ex, a.y + t * ey, a.z + t * ez, 0.0f};
    return distance(nearest, p);
}

void Bone::buildBoneMatrix(float x, float y, float z) {
    if (limitsEnabled == 1) {
        x = clampAngle(x);
        y = clampAngle(y);
        z = clampAngle(z);
        // Each angle truncated towards zero before its magnitude counts.
        const int32_t sum = std::abs(static_cast<int32_t>(x)) + std::abs(static_cast<int32_t>(y)) +
                            std::abs(static_cast<int32_t>(z));
        // Scaling all three keeps their proportions: 60, -40, 20 sums to 120, so the factor 80/120
        // gives about 40, -26.7, 13.3.
        if (sum > angleBudget) {
            const float factor = static_cast<float>(angleBudget) / static_cast<float>(sum);
            x *= factor;
            y *= factor;
            z *= factor;
        }
    }
    if (parent) {
        matrix = parent->matrix;
    } else {
        matrix.loadIdentity();
    }
    // The root bone pivots on its own end joint: read the pivot before the
    // end joint is overwritten below.
    const Vector4 pivot = startJoint->posed;
    // Shifting the pivot to the origin and back makes the z, x, y rotations turn about it;
    // changing their order changes the pose.
    matrix.translateByNegated(pivot);
    matrix.rotate(radians(z), 0, 0, 1);
    matrix.rotate(radians(x), 1, 0, 0);
    matrix.rotate(radians(y), 0, 1, 0);
    matrix.translateBy(pivot);
    matrix.transform(endJoint->rest, endJoint->posed);
}

}  // namespace qx
