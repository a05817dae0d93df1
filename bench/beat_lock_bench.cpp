// Per-frame cost of dancing on the beat in the plug-in: the own tracker
// hearing one frame's spectrum (onsets, a share of the tempo's lags, the
// comb) and the beat lock taking in what is due and advancing the clock, at
// 60 frames a second on a groove with a kick on every beat. The lock alone,
// fed with a host's beats, is measured too.
#include <cmath>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "direction/beat_lock.h"
#include "direction/spectrum_beat_tracker.h"

namespace {

constexpr double frameMs = 1000.0 / 60.0;

// Ten seconds of spectra of a 124 BPM groove: kicks, off-beat bass and hats.
std::vector<unsigned char> grooveSpectra(int frames, double intervalMs) {
    std::vector<unsigned char> all(static_cast<size_t>(frames) * 576, 0);
    for (int f = 0; f < frames; ++f) {
        unsigned char* s = &all[static_cast<size_t>(f) * 576];
        const double beat = f * intervalMs * 124.0 / 60000.0;
        const double sinceKick = (beat - std::floor(beat)) * 60000.0 / 124.0;
        const double sinceOff = (beat + 0.5 - std::floor(beat + 0.5)) * 60000.0 / 124.0;
        for (int k = 0; k < 288; ++k) {
            double v = 8.0 + (k * 37 + f * 11) % 13;
            if (k >= 1 && k <= 3) v += 200.0 * std::exp(-sinceKick / 160.0);
            if (k >= 4 && k < 24) v += 150.0 * std::exp(-sinceOff / 120.0);
            if (k >= 100) v += 90.0 * std::exp(-sinceOff / 35.0);
            s[k] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
    }
    return all;
}

// The argument is the frame rate: at lower rates each frame carries more of
// the tracker's work (it is done per 10 ms heard).
// One frame of the clock as the plug-in runs it: locked, or free-running at
// a fixed step, then the pose time the frame draws.
double stepFrame(qx::BeatLock& lock, double beat, double now) {
    if (lock.beginFrame(now)) {
        beat = lock.advance(beat, now);
    } else {
        beat += 0.04;
        lock.noteFreeRunningFrame(beat, now);
    }
    benchmark::DoNotOptimize(lock.poseTime(static_cast<float>(beat)));
    return beat;
}

void ownTrackerAndLockPerFrame(benchmark::State& state) {
    const double intervalMs = 1000.0 / static_cast<double>(state.range(0));
    const int frames = static_cast<int>(10000.0 / intervalMs);
    const std::vector<unsigned char> spectra = grooveSpectra(frames, intervalMs);
    qx::BeatLock lock;
    lock.setMode(qx::BeatLock::ownTracker, 0.5f);
    qx::SpectrumBeatTracker tracker;
    double now = 1000.0, beat = 64.0;
    int f = 0;
    for (auto _ : state) {
        tracker.observe(&spectra[static_cast<size_t>(f) * 576], now, lock);
        beat = stepFrame(lock, beat, now);
        now += intervalMs;
        if (++f == frames) f = 0;
    }
    state.counters["tracker BPM"] = tracker.periodMs() > 0 ? 60000.0 / tracker.periodMs() : 0.0;
}
BENCHMARK(ownTrackerAndLockPerFrame)->Arg(60)->Arg(30)->Arg(144);

void lockPerFrame(benchmark::State& state) {
    qx::BeatLock lock;
    lock.setMode(qx::BeatLock::hostBeats, 0.5f);
    double now = 1000.0, beat = 64.0, nextBeat = 1000.0;
    for (auto _ : state) {
        while (nextBeat <= now + 1000.0) {
            lock.submitBeat(nextBeat, 0.9f, now);
            nextBeat += 60000.0 / 124.0;
        }
        beat = stepFrame(lock, beat, now);
        now += frameMs;
    }
}
BENCHMARK(lockPerFrame);

}  // namespace
