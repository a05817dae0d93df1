#include "math/matrix4.h"

#include <cmath>
#include <cstdio>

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
        m[1] = -s;
    } else {
        std::printf("invalid input into loadRotate\n");
        return;
    }
    m[15] = 1.0f;
}

void Matrix4::compose(const Matrix4& b) {
    float old[16];
    for (int k = 0; k < 16; ++k) old[k] = m[k];
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += b.m[i + 4 * k] * old[k + 4 * j];
            m[i + 4 * j] = sum;
        }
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
    for (int i = 0; i < 4; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j) sum += m[i + 4 * j] * v[j];
        out[i] = sum;
    }
}

Vector4 Matrix4::transform(const Vector4& v) const {
    Vector4 out;
    transform(v, out);
    return out;
}

}  // namespace qx
