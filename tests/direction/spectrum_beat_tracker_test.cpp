// The plug-in's own beat tracker on small synthetic spectra: kicks on the
// beats, with louder bass notes or hi-hats between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "direction/beat_lock.h"
#include "direction/spectrum_beat_tracker.h"

using namespace qx;

namespace {

constexpr double frameMs = 1000.0 / 60.0;

// Channel 0's spectrum at time t of a groove at `bpm`: a kick on each beat
// (the lowest bins, with a short broadband click), and on each off-beat a
// bass note (a harmonic-rich tone over the low mids) and a hi-hat (the
// highs), each louder than the kick.
void grooveSpectrum(double tMs, double bpm, unsigned char out[576]) {
    std::memset(out, 0, 576);
    const double beat = tMs * bpm / 60000.0;
    const double sinceKick = (beat - std::floor(beat)) * 60000.0 / bpm;
    const double sinceOff = (beat + 0.5 - std::floor(beat + 0.5)) * 60000.0 / bpm;
    auto add = [&](int bin, double v) {
        const double sum = out[bin] + v;
        out[bin] = static_cast<unsigned char>(sum > 255 ? 255 : sum);
    };
    const double kick = 200.0 * std::exp(-sinceKick / 160.0);
    for (int k = 1; k <= 3; ++k) add(k, kick);
    if (sinceKick < 20) {
        for (int k = 24; k < 200; ++k) add(k, 40);
    }
    const double bass = sinceOff < 200 ? 230.0 * (0.55 + 0.45 * std::exp(-sinceOff / 120.0)) : 0.0;
    for (int k = 1; k < 24; ++k) add(k, bass / (1 + 0.2 * k));
    const double hat = 120.0 * std::exp(-sinceOff / 35.0);
    for (int k = 100; k < 288; ++k) add(k, hat);
}

// The tracker handing its beats to a lock in the own tracker's mode.
struct OwnTracking {
    BeatLock lock;
    SpectrumBeatTracker tracker;
    unsigned char spectrum[576] = {};
    OwnTracking() { lock.setMode(BeatLock::ownTracker, 0.5f); }
};

}  // namespace

TEST(SpectrumBeatTracker, FindsTheKicksNotTheLouderOffBeats) {
    for (double bpm : {96.0, 124.0, 140.0}) {
        BeatLock lock;
        lock.setMode(BeatLock::ownTracker, 0.5f);
        SpectrumBeatTracker tracker;
        unsigned char spectrum[576];
        std::vector<double> handed;
        double latest = -1e300;
        for (int frame = 0; frame < 60 * 20; ++frame) {
            const double now = 1000.0 + frame * frameMs;
            grooveSpectrum(now, bpm, spectrum);
            tracker.observe(spectrum, now, lock);
            if (tracker.latestBeatMs() > latest) {
                latest = tracker.latestBeatMs();
                handed.push_back(latest);
            }
        }
        EXPECT_NEAR(60000.0 / tracker.periodMs(), bpm, bpm * 0.02) << bpm;
        ASSERT_GT(handed.size(), 15u) << bpm;
        // Every beat handed on from the tenth second lies within 30 ms of a
        // kick.
        const double period = 60000.0 / bpm;
        for (double t : handed) {
            if (t < 10000.0) continue;
            const double off = std::remainder(t, period);
            EXPECT_LT(std::fabs(off), 30.0) << bpm << " BPM, beat at " << t;
        }
    }
}

TEST(SpectrumBeatTracker, HandsNothingOnInSilenceOrSteadyNoise) {
    OwnTracking run;
    BeatLock& lock = run.lock;
    SpectrumBeatTracker& tracker = run.tracker;
    unsigned char* spectrum = run.spectrum;
    unsigned state = 7;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        const double now = 1000.0 + frame * frameMs;
        if (frame < 600) {
            std::memset(spectrum, 0, sizeof run.spectrum);
        } else {
            // Noise without a beat: every bin a fresh random level.
            for (unsigned char& b : run.spectrum) {
                state = state * 1103515245u + 12345u;
                b = static_cast<unsigned char>(60 + ((state >> 16) % 40));
            }
        }
        tracker.observe(spectrum, now, lock);
    }
    EXPECT_LT(tracker.latestBeatMs(), 0.0);
    EXPECT_FALSE(lock.beginFrame(1000.0 + 1200 * frameMs));
}

namespace {

// Dense music at 170 BPM: a kick on every beat under a wash of loud onsets
// at random instants (guitars, cymbals), so that the onsets repeat only
// weakly.
void denseSpectrum(double tMs, unsigned& state, double& lastRandomMs, unsigned char out[576]) {
    std::memset(out, 0, 576);
    const double period = 60000.0 / 170.0;
    const double sinceKick = std::fmod(tMs, period);
    state = state * 1103515245u + 12345u;
    if ((state >> 16) % 100 < 35) lastRandomMs = tMs;
    const double sinceRandom = tMs - lastRandomMs;
    for (int k = 0; k < 288; ++k) {
        double v = 70.0 + 90.0 * std::exp(-sinceRandom / 40.0);
        if (k >= 1 && k <= 3) v += 110.0 * std::exp(-sinceKick / 90.0);
        if (k >= 24 && sinceKick < 25.0) v += 50.0;
        out[k] = static_cast<unsigned char>(v > 255.0 ? 255.0 : v);
    }
}

}  // namespace

TEST(SpectrumBeatTracker, LocksOnSoonOnDenseMusicWhoseOnsetsRepeatWeakly) {
    OwnTracking run;
    BeatLock& lock = run.lock;
    SpectrumBeatTracker& tracker = run.tracker;
    unsigned state = 8;
    double lastRandomMs = -1e9;
    double mostPeriodicity = 0.0, firstLockedMs = -1.0, worstTempo = 0.0;
    const double period = 60000.0 / 170.0;
    for (int frame = 0; frame < 60 * 40; ++frame) {
        const double now = frame * frameMs;
        denseSpectrum(now, state, lastRandomMs, run.spectrum);
        tracker.observe(run.spectrum, now, lock);
        if (now > 10000.0) mostPeriodicity = std::fmax(mostPeriodicity, tracker.periodicity());
        if (!lock.beginFrame(now)) continue;
        if (firstLockedMs < 0.0) firstLockedMs = now;
        // The grid's beat is the kicks' or a whole number of them.
        const double ratio = lock.gridPeriodMs() / period;
        worstTempo = std::fmax(worstTempo, std::fabs(ratio / std::floor(ratio + 0.5) - 1.0));
    }
    // The onsets repeat as weakly as dense rock's do; the lock takes over
    // within ten seconds all the same, at the kicks' tempo.
    EXPECT_LT(mostPeriodicity, 0.3);
    EXPECT_GE(firstLockedMs, 0.0);
    EXPECT_LT(firstLockedMs, 10000.0);
    EXPECT_LT(worstTempo, 0.03);
}
