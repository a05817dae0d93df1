#include <cmath>

#include <gtest/gtest.h>

#include "math/matrix4.h"
#include "support/float_compare.h"

using namespace qx;
using qx::test::expectVec4Near;

namespace {

const float halfPi = 1.5707963267948966f;

struct RotationCase {
    int ax, ay, az;
    Vector4 in;
    Vector4 expected;  // a quarter turn, clockwise seen from the axis' positive end
};

}  // namespace

TEST(Matrix4, QuarterTurnsRotateClockwiseSeenFromTheAxis) {
    const RotationCase cases[] = {
        {0, 0, 1, {1, 0, 0, 1}, {0, -1, 0, 1}},
        {1, 0, 0, {0, 1, 0, 1}, {0, 0, -1, 1}},
        {0, 1, 0, {0, 0, 1, 1}, {-1, 0, 0, 1}},
    };
    for (const RotationCase& c : cases) {
        Matrix4 m;
        m.loadRotate(halfPi, c.ax, c.ay, c.az);
        Vector4 out = m.transform(c.in);
        expectVec4Near(out, c.expected.x, c.expected.y, c.expected.z, c.expected.w, 1e-6f);
    }
}

TEST(Matrix4, RotationElementTableIsBinding) {
    const float a = 0.3f;
    const float c = static_cast<float>(std::cos(static_cast<long double>(a)));
    const float s = static_cast<float>(std::sin(static_cast<long double>(a)));
    struct Case { int ax, ay, az; int one, cos1, cos2, sinAt, minusSinAt; };
    const Case cases[] = {{1, 0, 0, 0, 5, 10, 9, 6}, {0, 1, 0, 5, 0, 10, 2, 8}, {0, 0, 1, 10, 0, 5, 4, 1}};
    for (const Case& k : cases) {
        Matrix4 m;
        m.loadRotate(a, k.ax, k.ay, k.az);
        float expected[16] = {};
        expected[k.one] = 1;
        expected[k.cos1] = expected[k.cos2] = c;
        expected[k.sinAt] = s;
        expected[k.minusSinAt] = -s;
        expected[15] = 1;
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << "axis case element " << i;
    }
}

TEST(Matrix4, InvalidAxisTriplesPrintOnceAndLeaveZeros) {
    const int triples[][3] = {{1, 1, 0}, {0, 0, 0}, {2, 0, 0}};
    for (const auto& t : triples) {
        Matrix4 m;
        qx::test::StdoutCapture capture;
        m.loadRotate(0.5f, t[0], t[1], t[2]);
        EXPECT_EQ(capture.text(), "invalid input into loadRotate\n");
        for (float e : m.m) EXPECT_EQ(e, 0.0f);
    }
    Matrix4 target;
    qx::test::StdoutCapture capture;
    target.rotate(0.5f, 0, 1, 1);
    capture.text();
    for (float e : target.m) EXPECT_EQ(e, 0.0f);
}

TEST(Matrix4, CompositionActsInCallOrder) {
    // translate first, then rotate: the origin goes to (1,0,0) and then to (0,-1,0).
    Matrix4 m;
    m.translate(1, 0, 0);
    m.rotate(halfPi, 0, 0, 1);
    expectVec4Near(m.transform({0, 0, 0, 1}), 0, -1, 0, 1);

    // Pivot rotation: T(p) R T(-p) turns about p.
    Matrix4 pivot;
    const Vector3 p{1, 2, 0};
    pivot.translateByNegated(p);
    pivot.rotate(halfPi, 0, 0, 1);
    pivot.translateBy(p);
    expectVec4Near(pivot.transform({2, 2, 0, 1}), 1, 1, 0, 1);
}

TEST(Matrix4, IdentityAndTranslationLoaders) {
    Matrix4 m;
    m.loadTranslate(3, -4, 5);
    Matrix4 copy = m;
    Matrix4 id;
    m.compose(id);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], copy.m[i]);

    Matrix4 t;
    t.translate(3, -4, 5);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.m[i], copy.m[i]);

    expectVec4Near(t.transform({1, 1, 1, 0}), 1, 1, 1, 0);  // directions ignore translation
    expectVec4Near(t.transform({1, 1, 1, 1}), 4, -3, 6, 1);

    Matrix4 s;
    s.loadScale(2, 3, 4);
    expectVec4Near(s.transform({1, 1, 1, 1}), 2, 3, 4, 1);
}

TEST(Vector, DistanceIgnoresWAndIsSymmetric) {
    Vector4 a{1, 2, 3, 1}, b{4, 6, 3, 0};
    EXPECT_FLOAT_EQ(distance(a, b), 5.0f);
    EXPECT_FLOAT_EQ(distance(b, a), 5.0f);
}

TEST(Vector, UnitNormalOrderAndDegenerateInputs) {
    Vector4 out;
    unitNormal({2, 0, 0, 0}, {0, 3, 0, 0}, out);
    expectVec4Near(out, 0, 0, 1, 0);
    unitNormal({0, 3, 0, 0}, {2, 0, 0, 0}, out);
    expectVec4Near(out, 0, 0, -1, 0);
    unitNormal({1, 1, 0, 0}, {2, 2, 0, 0}, out);  // parallel: no direction
    expectVec4Near(out, 0, 0, 0, 0);
}

// Every element of a product is 0 + a0 b0 + a1 b1 + a2 b2 + a3 b3, summed in
// that order, whatever way the product is computed: the dancer's frames are
// reproduced to the bit from these.
TEST(Matrix4, ProductsSumEachElementInIndexOrder) {
    auto sumInOrder = [](const float* a, int aStride, const float* b, int bStride) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += a[k * aStride] * b[k * bStride];
        return sum;
    };
    Matrix4 m, b;
    for (int k = 0; k < 16; ++k) {
        // values whose sums round differently in another order
        m.m[k] = std::ldexp(1.0f + 0.37f * static_cast<float>(k), (k * 7) % 23 - 11) * (k % 3 == 0 ? -1.0f : 1.0f);
        b.m[k] = 0.1f + 1e-3f * static_cast<float>(k * k) - (k % 5 == 0 ? 1e4f : 0.0f);
    }
    // Columns 1, 1e8, -1e8, 1 times ones: 1 + 1e8 rounds to 1e8, so the
    // order gives 1, where (1e8 - 1e8) first would give 2.
    Matrix4 cancelling;
    for (int i = 0; i < 4; ++i) {
        cancelling.m[i] = 1.0f;
        cancelling.m[i + 4] = 1e8f;
        cancelling.m[i + 8] = -1e8f;
        cancelling.m[i + 12] = 1.0f;
    }
    EXPECT_EQ(cancelling.transform({1, 1, 1, 1}).x, 1.0f);
    const Vector4 inputs[] = {{1e8f, 1.0f, -1e8f, 0.3f}, {0.1f, 0.2f, 0.3f, 1.0f}, {-0.0f, -0.0f, -0.0f, -0.0f}};
    for (const Matrix4* a : {&m, &cancelling})
        for (const Vector4& v : inputs) {
            const Vector4 out = a->transform(v);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], sumInOrder(a->m + i, 4, &v.x, 1)) << i;
            // zero plus -0 products is +0, not -0
            if (v.x == 0.0f) EXPECT_FALSE(std::signbit(out[0]));
        }
    Matrix4 cancelled = b;
    cancelled.compose(cancelling);  // each column of b summed with weights 1, 1e8, -1e8, 1
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cancelled.m[i + 4 * j], sumInOrder(cancelling.m + i, 4, b.m + 4 * j, 1)) << i << ", " << j;
    Matrix4 product = m;
    product.compose(b);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(product.m[i + 4 * j], sumInOrder(b.m + i, 4, m.m + 4 * j, 1)) << i << ", " << j;
}
