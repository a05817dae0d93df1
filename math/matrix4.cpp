/*
 * Builds translation, scale and axis rotation matrices and applies them to an existing matrix or
 * to vectors. Each load method overwrites all sixteen elements; rotate, scale and translate load
 * such a matrix into a temporary and hand it to compose, which multiplies it in from the left.
 * Call order therefore matters: scaling by 2 and then translating by 1 takes x = 3 to 7, the
 * reverse order takes it to 8.
 */
#include "math/matrix4.h"

#include <cmath>
#include <cstdio>

#include "math/float4.h"

namespace qx {

Matrix4::Matrix4() { loadIdentity(); }

void Matrix4::loadIdentity() {
    for (float& e : m) e = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix4::loadTranslate(float x, float y, float z) {
    loadIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void Matrix4::loadScale(float sx, float sy, float sz) {
    for (float& e : m) e = 0.0f;
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
    m[15] = 1.0f;
}

void Matrix4::loadRotate(float angle, int ax, int ay, int az) {
    for (float& e : m) e = 0.0f;
    // Cosine and sine in extended precision, stored as floats.
    const long double a = angle;
    const float c = static_cast<float>(std::cos(a));
    const float s = static_cast<float>(std::sin(a));
    if (ax == 1 && ay == 0 && az == 0) {
        m[0] = 1.0f;
        m[5] = m[10] = c;
        m[9] = s;
        m[6] = -s;
    } else if (ax == 0 && ay == 1 && az == 0) {
        m[5] = 1.0f;
        m[0] = m[10] = c;
        m[2] = s;
        m[8] = -s;
    } else if (ax == 0 && ay == 0 && az == 1) {
        m[10] = 1.0f;
        m[0] = m[5] = c;
        m[4] = s;
        // At a quarter turn c is about 0 and s is 1, so (1,0,0) goes to (0,-1,0).
        m[1] = -s;
    } else {
        std::printf("invalid input into loadRotate\n");
        // m[15] is still zero here too, so rotate, which composes the result regardless, turns its
        // matrix to zeros.
        return;
    }
    m[15] = 1.0f;
}

// Both products work on a column (rows 0..3 in lanes 0..3) at once; each
// element is still 0 + a0 b0 + a1 b1 + a2 b2 + a3 b3, summed in that order.
void Matrix4::compose(const Matrix4& b) {
    // The columns of b are read before m is written, so a matrix can be composed with itself.
    const Float4 b0 = load4(b.m), b1 = load4(b.m + 4), b2 = load4(b.m + 8), b3 = load4(b.m + 12);
    float old[16];
    for (int k = 0; k < 16; ++k) old[k] = m[k];
    for (int j = 0; j < 4; ++j) {
        const float* o = old + 4 * j;
        store4(m + 4 * j, zero4() + b0 * splat4(o[0]) + b1 * splat4(o[1]) + b2 * splat4(o[2]) + b3 * splat4(o[3]));
    }
}

void Matrix4::rotate(float angle, int ax, int ay, int az) {
    Matrix4 b;
    b.loadRotate(angle, ax, ay, az);
    compose(b);
}

void Matrix4::scale(float sx, float sy, float sz) {
    Matrix4 b;
    b.loadScale(sx, sy, sz);
    compose(b);
}

void Matrix4::translate(float x, float y, float z) {
    Matrix4 b;
    b.loadTranslate(x, y, z);
    compose(b);
}

void Matrix4::translateBy(const Vector3& v) { translate(v.x, v.y, v.z); }

void Matrix4::translateByNegated(const Vector3& v) { translate(-v.x, -v.y, -v.z); }

void Matrix4::transform(const Vector4& v, Vector4& out) const {
    // The whole sum is formed before the store, so out may be the same vector as v.
    const Float4 sum = zero4() + load4(m) * splat4(v.x) + load4(m + 4) * splat4(v.y) + load4(m + 8) * splat4(v.z) +
                       load4(m + 12) * splat4(v.w);
    store4(&out.x, sum);
}

Vector4 Matrix4::transform(const Vector4& v) const {
    Vector4 out;
    transform(v, out);
    return out;
}

}  // namespace qx
