// Plain single-precision vectors: points carry w = 1, directions w = 0.
#pragma once

namespace qx {

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};

// Euclidean distance of the x, y, z parts; any fourth component is ignored.
float distance(const Vector3& a, const Vector3& b);
float distance(const Vector4& a, const Vector4& b);

// out = (a x b) / |a x b|. Parallel or zero-length inputs have no direction:
// they yield the zero vector instead of dividing by zero, so a degenerate
// triangle or ribbon segment contributes nothing rather than NaNs.
void unitNormal(const Vector4& a, const Vector4& b, Vector4& out);
void unitNormal(const Vector3& a, const Vector3& b, Vector3& out);

}  // namespace qx
