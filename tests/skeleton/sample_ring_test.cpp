#include <cmath>

#include <gtest/gtest.h>

#include "skeleton/skeleton.h"

using namespace qx;

namespace {

struct Ring {
    float values[32] = {};
    float weights[32] = {};
};

float sampleAt(const Ring& r, float t) { return sampleRing(r.values, r.weights, t); }

}  // namespace

TEST(SampleRing, OneSharpKeyframeReconstructsTheKernel) {
    Ring r;
    r.values[10] = 1;
    struct Case {
        float t, expected, tolerance;
    };
    const Case cases[] = {
        {74.5f, 0.63662f, 1e-5f},
        {74.0f, 0.99999836f, 2e-8f},  // moved to 74.001 by the node guard
        {75.5f, -0.21221f, 1e-5f},
        {73.25f, 0.30011f, 1e-5f},
        {10.5f, 0.63662f, 1e-5f},  // the ring repeats every 32 beats
    };
    for (const Case& c : cases) EXPECT_NEAR(sampleAt(r, c.t), c.expected, c.tolerance) << "t = " << c.t;

    // Beats below 0 read slots 28..31, and t is truncated towards zero.
    Ring last;
    last.values[31] = 1;
    EXPECT_NEAR(sampleAt(last, 0.5f), -0.21221f, 1e-5f);
    EXPECT_NEAR(sampleAt(last, -0.5f), 0.63662f, 1e-5f);
}

TEST(SampleRing, EqualValuesGiveTheUnnormalisedKernelSum) {
    Ring r;
    for (int j = 0; j < 32; ++j) {
        r.values[j] = 2.5f;
        r.weights[j] = 0.1f * (j % 7);  // smoothing keeps an even ring even
    }
    struct Case {
        float t, kernelSum;
    };
    const Case cases[] = {{64.0f, 1.00058f}, {64.5f, 0.99232f}, {64.75f, 0.99173f}};
    for (const Case& c : cases) EXPECT_NEAR(sampleAt(r, c.t), 2.5f * c.kernelSum, 2.5f * 1e-5f) << "t = " << c.t;
}

TEST(SampleRing, SmoothingIsOneUpwardPassWithSlotZeroLast) {
    // The smoothed ring, reconstructed without further smoothing, must give
    // what the weighted ring gives.
    struct Case {
        int slot;                 // the one slot holding 1
        float smoothed[32];       // expected after the pass (weights 1)
    };
    Case rising{10, {}};
    rising.smoothed[9] = 1.0f / 3;   // 0.3333: the left neighbour comes first
    rising.smoothed[10] = 4.0f / 9;  // 0.4444: it sees the smoothed slot 9
    for (int j = 11; j < 32; ++j) rising.smoothed[j] = rising.smoothed[j - 1] / 3;  // 0.1481, 0.0494, 0.0165, ...
    Case wrap{31, {}};
    wrap.smoothed[30] = 1.0f / 3;
    wrap.smoothed[31] = 4.0f / 9;  // slot 0 takes itself as its left neighbour: it stays 0
    for (const Case& c : {rising, wrap}) {
        Ring weighted;
        weighted.values[c.slot] = 1;
        for (float& w : weighted.weights) w = 1;
        Ring plain;
        std::copy(c.smoothed, c.smoothed + 32, plain.values);
        for (float t : {73.0f, 74.5f, 75.0f, 76.25f, 63.5f, 64.0f, 64.5f}) {
            EXPECT_NEAR(sampleAt(weighted, t), sampleAt(plain, t), 1e-6f) << "slot " << c.slot << ", t = " << t;
        }
        EXPECT_EQ(weighted.values[c.slot], 1.0f);  // the ring itself is never changed
    }
}

TEST(SampleRing, NodeGuardMovesTimeAndReportsTheMove) {
    Ring r;
    r.values[6] = 1;
    float t = 70.0005f;
    sampleRing(r.values, r.weights, t);
    EXPECT_EQ(t, 70.001f);
    float away = 70.25f;
    sampleRing(r.values, r.weights, away);
    EXPECT_EQ(away, 70.25f);
    float below = 69.9995f;  // the guard works on both sides of a node
    sampleRing(r.values, r.weights, below);
    EXPECT_EQ(below, 70.001f);
}

TEST(SampleRing, StaysFiniteWhereFloatsCannotHoldTheGuardOffset) {
    // Above 32768 the spacing of floats exceeds 0.002: n + 0.001 rounds back
    // onto the node itself.
    Ring r;
    for (float& v : r.values) v = 1;
    for (float beat : {40000.0f, 32768.0f, 39999.0f}) {
        float t = beat;
        const float result = sampleRing(r.values, r.weights, t);
        EXPECT_TRUE(std::isfinite(result)) << beat;
        EXPECT_NEAR(result, 1.0f, 1e-3f) << beat;
    }
}
