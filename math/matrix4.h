// 4x4 single-precision matrix, column-major: row i, column j at m[i + 4j],
// translation at m[12..14]. Composing an operation into a matrix makes it act
// on points after everything the matrix already holds (new M = B * M).
#pragma once

#include "math/vector.h"

namespace qx {

class Matrix4 {
public:
    float m[16];

    Matrix4();  // identity

    void loadIdentity();
    void loadTranslate(float x, float y, float z);
    void loadScale(float sx, float sy, float sz);
    // angle in radians; the axis must be exactly one of (1,0,0), (0,1,0),
    // (0,0,1). Any other triple prints a diagnostic and leaves all zeros.
    // Points turn clockwise seen from the positive end of the axis.
    void loadRotate(float angle, int ax, int ay, int az);

    void compose(const Matrix4& b);
    void rotate(float angle, int ax, int ay, int az);
    void scale(float sx, float sy, float sz);
    void translate(float x, float y, float z);
    void translateBy(const Vector3& v);
    void translateByNegated(const Vector3& v);
    void translateBy(const Vector4& v) { translate(v.x, v.y, v.z); }
    void translateByNegated(const Vector4& v) { translate(-v.x, -v.y, -v.z); }

    // out = M * v over all four components, no division by w.
    void transform(const Vector4& v, Vector4& out) const;
    Vector4 transform(const Vector4& v) const;
};

}  // namespace qx
