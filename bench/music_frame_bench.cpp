// Per-frame cost of the dance without the mesh: the pose reconstructed from
// the ring (94 quantities of nine kernel terms, bones and grounding), and the
// tempo estimate at its longest window.
#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include "scene/scene_context.h"
#include "skeleton/skeleton.h"

namespace {

void poseFromRing(benchmark::State& state) {
    for (int k = 0; k < 50; ++k) {
        for (int q = 0; q < 75; ++q) qx::mainSkeleton.keyframes[k].angles[q] = static_cast<float>((k * q) % 41 - 20);
    }
    for (int beat = 0; beat < 32; ++beat) qx::mainSkeleton.scheduleKeyframe(beat, beat % 50, 0.1f * (beat % 10));
    float beat = 64.0f;
    for (auto _ : state) {
        qx::mainSkeleton.applyInterpolatedPose(beat);
        beat += 0.0173f;
        benchmark::DoNotOptimize(qx::mainSkeleton.bones[0].matrix.m[12]);
    }
}
BENCHMARK(poseFromRing);

void tempoEstimate(benchmark::State& state) {
    auto scene = std::make_unique<qx::SceneContext>();
    scene->framesPerSecond = 100;  // the longest window, 256 frames
    for (int j = 0; j < 128; ++j) scene->energyHistory[j] = static_cast<float>(0.5 + 0.5 * std::cos(0.7 * j));
    for (auto _ : state) {
        scene->estimateTempo();
        benchmark::DoNotOptimize(scene->beatPosition);
    }
}
BENCHMARK(tempoEstimate);

}  // namespace
