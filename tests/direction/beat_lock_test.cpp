// The beat lock on its own: fed beat times, advanced frame by frame the way
// the frame driver does, before any grid at a free-running rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "direction/beat_lock.h"

using namespace qx;

namespace {

constexpr double frameMs = 1000.0 / 60.0;

// A frame loop around one lock: the clock free-runs at 2.5 beats a second
// (as the tempo estimate starts) until the lock takes over.
struct LockRun {
    BeatLock lock;
    double beat = 64.0;
    double now = 1000.0;
    std::vector<double> beats;      // position at each frame
    std::vector<double> times;      // frame times
    bool lockedAtSomeFrame = false;

    explicit LockRun(int32_t mode = BeatLock::hostBeats, float accent = 0.5f) { lock.setMode(mode, accent); }

    void frame() {
        if (lock.beginFrame(now)) {
            beat = lock.advance(beat, now);
            lockedAtSomeFrame = true;
        } else {
            beat += 2.5 * frameMs / 1000.0;
            lock.noteFreeRunningFrame(beat, now);
        }
        beats.push_back(beat);
        times.push_back(now);
        now += frameMs;
    }
};

// The dance position's distance from the nearest integer at a beat instant,
// interpolated between the frames around it, in frames of the dance.
double phaseErrorFrames(const LockRun& run, double beatMs) {
    for (size_t i = 1; i < run.times.size(); ++i) {
        if (run.times[i] < beatMs) continue;
        const double a = (beatMs - run.times[i - 1]) / (run.times[i] - run.times[i - 1]);
        const double position = run.beats[i - 1] + a * (run.beats[i] - run.beats[i - 1]);
        const double step = run.beats[i] - run.beats[i - 1];
        const double off = position - std::floor(position + 0.5);
        return std::fabs(off) / step;
    }
    return 1e9;
}

}  // namespace

TEST(BeatLock, ConvergesOnClickTracksWithinAFewBeats) {
    struct Case {
        double bpm;
        double dancedPerObserved;  // the dance level chosen for it
    };
    const Case cases[] = {{92, 1}, {118, 1}, {128, 1}, {150, 1}, {172, 0.5}, {70, 2}, {60, 2}, {200, 0.5}};
    for (const Case& c : cases) {
        LockRun run;
        const double period = 60000.0 / c.bpm;
        const double first = run.now + 137.0;  // an arbitrary phase
        std::vector<double> clicks;
        for (int k = 0; k < 40; ++k) clicks.push_back(first + k * period);
        size_t submitted = 0;
        while (run.now < clicks.back()) {
            // Handed in as they are heard, a little late.
            while (submitted < clicks.size() && clicks[submitted] + 30.0 <= run.now) {
                run.lock.submitBeat(clicks[submitted], -1.0f, run.now);
                ++submitted;
            }
            run.frame();
        }
        EXPECT_NEAR(run.lock.gridPeriodMs(), period, 0.5) << c.bpm;
        EXPECT_EQ(run.lock.danceBeatsPerObservedBeat(), c.dancedPerObserved) << c.bpm;
        // From the eighth observed beat on the integers fall on the beats
        // (for half time on every other one) within a frame.
        for (int k = 8; k < 39; ++k) {
            if (c.dancedPerObserved < 1 && k % 2 == 1) continue;
            const double error = phaseErrorFrames(run, clicks[k]);
            EXPECT_LT(error, 1.0) << c.bpm << " BPM, beat " << k;
        }
    }
}
