// Float comparison helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include "math/matrix4.h"

namespace qx::test {

inline void expectVec4Near(const Vector4& v, float x, float y, float z, float w, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
    EXPECT_NEAR(v.w, w, tol);
}

inline void expectMatrixNear(const Matrix4& a, const Matrix4& b, float tol = 1e-6f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// Captures what the code under test prints to standard output, from
// construction to text() (or to destruction, which discards it), so that a
// test may also just silence a noisy constructor.
class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    ~StdoutCapture() {
        if (!taken) testing::internal::GetCapturedStdout();
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    std::string text() {
        taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool taken = false;
};

}  // namespace qx::test
