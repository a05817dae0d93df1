// The beat lock on its own: fed beat times, advanced frame by frame the way
// the frame driver does, before any grid at a free-running rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

    // As the frame driver runs it: the lock, when it drives, advances the
    // clock to the frame; otherwise the tempo estimate advances it at the
    // end of the frame, for the next one.
    void frame() {
        const bool locked = lock.beginFrame(now);
        if (locked) {
            beat = lock.advance(beat, now);
            lockedAtSomeFrame = true;
        }
        beats.push_back(beat);
        times.push_back(now);
        if (!locked) {
            beat += 2.5 * frameMs / 1000.0;
            lock.noteFreeRunningFrame(beat, now);
        }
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

// The dance position at `ms`, interpolated between the frames around it.
double positionAt(const LockRun& run, double ms) {
    for (size_t i = 1; i < run.times.size(); ++i) {
        if (run.times[i] < ms) continue;
        const double a = (ms - run.times[i - 1]) / (run.times[i] - run.times[i - 1]);
        return run.beats[i - 1] + a * (run.beats[i] - run.beats[i - 1]);
    }
    return run.beats.back();
}

// The slowest and fastest rate of the dance clock over the frames from
// `fromMs` to `toMs`, against the dance's tempo at the music's `period`.
struct RateRange {
    double slowest = 1e9, fastest = 0.0;
};
RateRange danceRates(const LockRun& run, double period, double fromMs, double toMs) {
    RateRange range;
    const double dancePeriod = period / run.lock.danceBeatsPerObservedBeat();
    for (size_t i = 1; i < run.times.size(); ++i) {
        if (run.times[i] < fromMs || run.times[i] > toMs) continue;
        const double rate = (run.beats[i] - run.beats[i - 1]) / (run.times[i] - run.times[i - 1]) * dancePeriod;
        range.fastest = std::fmax(range.fastest, rate);
        range.slowest = std::fmin(range.slowest, rate);
    }
    return range;
}

// Runs the frames until the last click, handing each click in `lateMs` after
// it is heard; `between` is called before every frame (for extra input).
template <typename Extra>
void runClicks(LockRun& run, const std::vector<double>& clicks, double lateMs, Extra between) {
    size_t submitted = 0;
    while (run.now < clicks.back() + 500.0) {
        while (submitted < clicks.size() && clicks[submitted] + lateMs <= run.now) {
            run.lock.submitBeat(clicks[submitted], -1.0f, run.now);
            ++submitted;
        }
        between(run);
        run.frame();
    }
}

void runClicks(LockRun& run, const std::vector<double>& clicks, double lateMs = 30.0) {
    runClicks(run, clicks, lateMs, [](LockRun&) {});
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
        runClicks(run, clicks);  // handed in as they are heard, a little late
        EXPECT_NEAR(run.lock.gridPeriodMs(), period, 0.5) << c.bpm;
        EXPECT_EQ(run.lock.danceBeatsPerObservedBeat(), c.dancedPerObserved) << c.bpm;
        // From the sixth observed beat on the integers fall on the beats
        // (for half time on every other one) within a frame.
        for (int k = 6; k < 39; ++k) {
            if (c.dancedPerObserved < 1 && k % 2 == 1) continue;
            const double error = phaseErrorFrames(run, clicks[k]);
            EXPECT_LT(error, 1.0) << c.bpm << " BPM, beat " << k;
        }
    }
}

TEST(BeatLock, TheAccentSlowsIntoEachBeatWithoutRushingBetween) {
    // Once engaged, the pose time passes each integer at 1 - accent of the
    // clock's rate, never runs backwards, and is at most 1 + accent / 2 as
    // fast anywhere in the beat (a fast middle makes the locked dancer's
    // largest moves jumpy against the free one's).
    for (float accent : {0.3f, 0.5f, 1.0f}) {
        LockRun run(BeatLock::hostBeats, accent);
        std::vector<double> clicks;
        for (int k = 0; k < 20; ++k) clicks.push_back(run.now + 50.0 + k * 500.0);
        runClicks(run, clicks);
        ASSERT_TRUE(run.lock.engaged());
        const double base = std::floor(run.beat) + 1.0;
        EXPECT_FLOAT_EQ(run.lock.poseTime(static_cast<float>(base)), static_cast<float>(base));
        constexpr int steps = 400;
        double slowest = 1e9, fastest = 0.0, atInteger = 0.0;
        for (int i = 0; i < steps; ++i) {
            const double a = base + static_cast<double>(i) / steps, b = base + static_cast<double>(i + 1) / steps;
            const double slope = (run.lock.poseTime(static_cast<float>(b)) - run.lock.poseTime(static_cast<float>(a))) * steps;
            slowest = std::min(slowest, slope);
            fastest = std::max(fastest, slope);
            if (i == 0) atInteger = slope;
        }
        EXPECT_GE(slowest, -1e-3) << accent;
        EXPECT_NEAR(atInteger, 1.0 - accent, 0.02) << accent;
        EXPECT_LE(fastest, 1.0 + accent / 2.0 + 0.02) << accent;
    }
}

TEST(BeatLock, FollowsATempoRamp) {
    // 100 to 140 beats a minute over 60 s, the tempo rising evenly in time.
    LockRun run;
    std::vector<double> clicks;
    for (double t = 0.0; t < 60000.0;) {
        clicks.push_back(run.now + 200.0 + t);
        t += 60000.0 / (100.0 + 40.0 * t / 60000.0);
    }
    runClicks(run, clicks);
    for (size_t k = 8; k < clicks.size(); ++k) {
        EXPECT_LT(phaseErrorFrames(run, clicks[k]), 1.0) << "beat " << k;
    }
    EXPECT_NEAR(60000.0 / run.lock.gridPeriodMs(), 140.0, 1.5);
}

TEST(BeatLock, OwnBeatsSeveralBeatsApartKeepTheBeatsTempo) {
    // The own tracker hands on only the beats whose onsets stand out: at 170
    // beats a minute, one or several beats apart, each with the period it
    // has found and a moment after it was heard. The first two are three
    // beats apart; the grid must not take that for the beat.
    LockRun run(BeatLock::ownTracker);
    const double period = 60000.0 / 170.0;
    const int steps[] = {3, 2, 4, 1, 3, 5, 2, 2, 3, 1, 4, 2};
    std::vector<double> handed;
    double t = run.now + 300.0;
    for (int i = 0; t < run.now + 30000.0; ++i) {
        handed.push_back(t);
        t += steps[i % 12] * period;
    }
    size_t next = 0;
    while (run.now < handed.back() + 2000.0) {
        while (next < handed.size() && handed[next] + 60.0 <= run.now) {
            run.lock.submitOwnBeat(handed[next], 0.6f, run.now, period * 1.004);
            ++next;
        }
        run.frame();
    }
    EXPECT_NEAR(run.lock.gridPeriodMs(), period, period * 0.01);
    // Danced at half time, every other beat of the music an integer.
    EXPECT_DOUBLE_EQ(run.lock.danceBeatsPerObservedBeat(), 0.5);
    int onBeat = 0, counted = 0;
    for (double h : handed) {
        if (h < run.now - 20000.0 || h > run.now - 2500.0) continue;
        ++counted;
        const double position = [&] {
            for (size_t i = 1; i < run.times.size(); ++i) {
                if (run.times[i] >= h) return run.beats[i - 1] + (h - run.times[i - 1]) / (run.times[i] - run.times[i - 1]) * (run.beats[i] - run.beats[i - 1]);
            }
            return 0.0;
        }();
        // On a dance beat or halfway between two (the music's other beat).
        const double twice = 2.0 * position;
        if (std::fabs(twice - std::floor(twice + 0.5)) < 0.1) ++onBeat;
    }
    EXPECT_GT(counted, 12);
    EXPECT_EQ(onBeat, counted);
}

TEST(BeatLock, AGridSownByTheOwnTrackerStartsAtThePeriodItFound) {
    // The own tracker's first beat comes 12 % of a beat late (its comb had
    // barely settled), then every beat is on time. The grid starts at the
    // period the tracker measured over many beats, not at the first gap (12 %
    // short, and the beats after it then fell off the grid for six beats).
    LockRun run(BeatLock::ownTracker);
    const double period = 60000.0 / 128.0;
    std::vector<double> handed;
    const double first = run.now + 300.0;
    handed.push_back(first + 0.12 * period);
    for (int k = 1; k < 12; ++k) handed.push_back(first + k * period);
    size_t next = 0;
    while (run.now < handed.back() + 100.0) {
        while (next < handed.size() && handed[next] + 60.0 <= run.now) {
            run.lock.submitOwnBeat(handed[next], 0.6f, run.now, period);
            ++next;
        }
        run.frame();
    }
    EXPECT_NEAR(run.lock.gridPeriodMs(), period, period * 0.01);
    // On the beat from the third beat on, within two frames.
    for (size_t k = 2; k + 1 < handed.size(); ++k) EXPECT_LT(phaseErrorFrames(run, handed[k]), 2.0) << "beat " << k;
}

TEST(BeatLock, RunsOnAtTheLastTempoThroughADropoutAndLocksAgain) {
    // 120 beats a minute; the beats stop for 10 s, then come back a third of
    // a beat later than the old grid would have them.
    LockRun run;
    const double period = 500.0;
    std::vector<double> clicks;
    const double first = run.now + 100.0;
    for (int k = 0; k < 30; ++k) clicks.push_back(first + k * period);
    const double gapStart = clicks.back(), gapEnd = gapStart + 10000.0;
    const double resumed = gapEnd + period / 3.0;
    for (int k = 0; k < 30; ++k) clicks.push_back(resumed + k * period);
    runClicks(run, clicks);
    // Through the dropout at the last tempo: two beats a second.
    EXPECT_NEAR(positionAt(run, gapEnd) - positionAt(run, gapStart + 1000.0), 18.0, 0.05);
    // Locked again on the new phase within a few beats.
    for (int k = 6; k < 30; ++k) {
        EXPECT_LT(phaseErrorFrames(run, resumed + k * period), 1.0) << "beat " << k << " after the dropout";
    }
    // Never backwards, never a jump: the step per frame stays within half as
    // much again as the tempo's, and changes by a few per cent per frame.
    const double tempoStep = frameMs / period;
    for (size_t i = 2; i < run.beats.size(); ++i) {
        const double step = run.beats[i] - run.beats[i - 1], previous = run.beats[i - 1] - run.beats[i - 2];
        ASSERT_GT(step, 0.0) << "frame " << i;
        if (previous <= 0.0 || run.times[i] < first + 2 * period) continue;  // the tempo estimate ran before
        ASSERT_LT(step, 1.5 * tempoStep + 1e-9) << "frame " << i;
        ASSERT_NEAR(step / previous, 1.0, 0.041) << "frame " << i;
    }
}

TEST(BeatLock, AGridSownAnewAfterAPauseKeepsTheBeatsTempo) {
    // 156 beats a minute; the source moves half a beat (the grid is sown
    // anew on its sixth beat there), pauses for five beats, gives three
    // more and stops. The second beat of the new grid comes five beats
    // after the first: that is five beats of the tempo heard all along, not
    // one beat at 31 a minute, which the clock would have danced at 125.
    LockRun run;
    const double period = 60000.0 / 156.0;
    std::vector<double> clicks;
    const double first = run.now + 100.0;
    for (int k = 0; k < 20; ++k) clicks.push_back(first + k * period);
    const double moved = clicks.back() + 1.5 * period;
    for (int k = 0; k < 6; ++k) clicks.push_back(moved + k * period);
    const double resumed = clicks.back() + 5.0 * period;
    for (int k = 0; k < 4; ++k) clicks.push_back(resumed + k * period);
    const double silence = clicks.back() + period;
    runClicks(run, clicks);
    while (run.now < silence + 8000.0) run.frame();
    size_t from = 0;
    while (run.times[from] < silence) ++from;
    const double bpm = 60000.0 * (run.beats.back() - run.beats[from]) / (run.times.back() - run.times[from]);
    EXPECT_NEAR(bpm, 156.0, 156.0 * 0.02);
    EXPECT_NEAR(run.lock.gridPeriodMs(), period, 0.02 * period);
}

TEST(BeatLock, AGridSownAnewCarriesTheDancesCountOn) {
    // 170 beats a minute, danced at half time: every other beat of the
    // music is an integer of the dance. After 31 beats the beats come a
    // third of a beat later (the source found its onsets elsewhere) and
    // stay there; the grid is sown anew on them. The dance carries its
    // count on: it moves a third of a beat of the music, not that and a
    // whole beat more, which it would rush through at a quarter over its
    // tempo (whether it would depended on which beat the new grid started).
    for (int shiftedFrom : {31, 32}) {
        LockRun run;
        const double period = 60000.0 / 170.0;
        const double first = run.now + 100.0;
        std::vector<double> clicks;
        for (int k = 0; k < shiftedFrom; ++k) clicks.push_back(first + k * period);
        for (int k = shiftedFrom; k < 80; ++k) clicks.push_back(first + (k + 0.33) * period);
        runClicks(run, clicks);
        const RateRange rates = danceRates(run, period, first + 20 * period, 1e300);
        EXPECT_LT(rates.fastest, 1.25) << "shifted from beat " << shiftedFrom;
        EXPECT_GT(rates.slowest, 0.75) << "shifted from beat " << shiftedFrom;
    }
}

TEST(BeatLock, AStrayBeatOrAGapDoesNotTurnTheTempo) {
    // Beats of the music with runs of them moved by a share of a beat: the
    // dance clock's rate over a stretch stays within the bounds of its
    // tempo.
    struct Run {
        int from, to;   // beats of the music
        double moved;   // share of a beat later
    };
    struct Case {
        const char* what;
        double bpm;
        std::vector<Run> runs;
        double fromBeat, toBeat;  // the stretch measured
        double slowest, fastest;
    };
    const Case cases[] = {
        // Six beats a quarter of a beat late (the grid is sown anew from the
        // last of them), then a pause of 5.7 beats, and back on the beat.
        // That gap is no beat of a tempo six times slower: sown from it, the
        // dance raced at 1.4 times its tempo for a second.
        {"a pause after slipped beats", 190.0, {{0, 40, 0.0}, {40, 46, 0.27}, {51, 90, 0.0}}, 20.0, 90.0, 0.75, 1.25},
        // One beat a sixth of a beat early (after another that the grid
        // refused), then none for ten beats. The stray beat is one of the
        // grid's, but it does not turn the grid's tempo: through the pause
        // the clock runs on at the music's (it ran 4 % fast, and came back
        // a beat of the music off the one it had).
        {"a stray beat before a pause", 170.0, {{0, 20, 0.0}, {19, 20, 0.877}, {19, 20, 1.852}, {32, 60, 0.0}}, 23.0, 31.5,
         0.985, 1.015},
        // The last beats before a long pause hurry, each 1.5 % of a beat
        // earlier than the one before (the pads of a breakdown taken for
        // beats), and the beats come back on the grid 20 beats later. Through
        // the pause the clock runs on at the tempo of the beats before (it
        // ran 1.1 % fast).
        {"hurried beats before a pause", 124.0,
         {{0, 40, 0.0}, {40, 41, -0.015}, {41, 42, -0.03}, {42, 43, -0.045}, {43, 44, -0.06}, {64, 90, 0.0}},
         48.0, 62.0, 0.996, 1.004},
    };
    for (const Case& c : cases) {
        LockRun run;
        const double period = 60000.0 / c.bpm;
        const double first = run.now + 100.0;
        std::vector<double> clicks;
        for (const Run& r : c.runs) {
            for (int k = r.from; k < r.to; ++k) clicks.push_back(first + (k + r.moved) * period);
        }
        runClicks(run, clicks);
        const RateRange rates = danceRates(run, period, first + c.fromBeat * period, first + c.toBeat * period);
        EXPECT_LT(rates.fastest, c.fastest) << c.what;
        EXPECT_GT(rates.slowest, c.slowest) << c.what;
        EXPECT_NEAR(run.lock.gridPeriodMs(), period, 0.01 * period) << c.what;
    }
}

TEST(BeatLock, HalfBeatMovesThereAndBackKeepTheCount) {
    // The source gives stretches of 16 beats with pauses of ten beats
    // between (longer than a dropout), each stretch on the other half of the
    // beat from the one before and a little later: 0.5125 of a beat later,
    // then 0.5 earlier, and so on (a tracker that finds a louder snare on
    // the "and" and then the kicks again). Each move is about half a beat,
    // as near forward as back; taken the nearest way, the dance went back
    // both times and lost a beat of the music's count every two moves.
    // There and back, they cancel: the dance keeps the music's count (its
    // phrases begin where the music's do), and over the whole its tempo is
    // the music's.
    for (const double bpm : {150.0, 120.0, 96.0}) {
        LockRun run;
        const double period = 60000.0 / bpm;
        const double first = run.now + 100.0;
        std::vector<double> clicks;
        constexpr int stretches = 7, length = 16, pause = 10;
        for (int s = 0; s < stretches; ++s) {
            const double phase = (s % 2 ? 0.5 : 0.0) + 0.0125 * s;
            for (int k = 0; k < length; ++k) clicks.push_back(first + (s * (length + pause) + k + phase) * period);
        }
        runClicks(run, clicks);
        // From the end of the first stretch to the end of the last (both on
        // the beat), in beats of the music.
        const double from = first + (length - 1) * period;
        const double to = first + ((stretches - 1) * (length + pause) + length - 1 + 0.0125 * (stretches - 1)) * period;
        const double danced = (positionAt(run, to) - positionAt(run, from)) * run.lock.danceBeatsPerObservedBeat();
        EXPECT_NEAR(danced, (to - from) / period, 0.25) << bpm;
    }
}

TEST(BeatLock, BadObservationsChangeNothing) {
    // The same click track, once clean and once with every kind of bad
    // observation handed in between its beats: the clock is the same.
    const double period = 60000.0 / 124.0;
    LockRun clean, dirty;
    std::vector<double> clicks;
    for (int k = 0; k < 60; ++k) clicks.push_back(clean.now + 90.0 + k * period);
    runClicks(clean, clicks);
    int frame = 0;
    runClicks(dirty, clicks, 30.0, [&](LockRun& r) {
        const double now = r.now;
        BeatLock& lock = r.lock;
        // From the first beat handed in on (before it, any one beat is as
        // good as another).
        if (now < clicks[0] + 30.0) return;
        switch (frame++ % 8) {
            case 0: lock.submitBeat(std::nan(""), 0.5f, now); break;
            case 1: lock.submitBeat(now - 5000.0, 1.0f, now); break;       // long past
            case 2: lock.submitBeat(now + 60000.0, 1.0f, now); break;      // far future
            case 3: lock.submitBeat(now - 400.0, 1.0f, now); break;        // before the latest: out of order
            case 4: {
                // A flood: the latest beat handed in again and again, jittered.
                double latest = -1.0;
                for (double c : clicks) {
                    if (c + 30.0 <= now) latest = c;
                }
                if (latest > 0) {
                    for (int i = 0; i < 200; ++i) lock.submitBeat(latest + (i % 2 ? 0.5 : -0.5) * i, 1.0f, now);
                }
                break;
            }
            case 5: lock.submitBeat(std::numeric_limits<double>::infinity(), 1.0f, now); break;
            case 6: lock.submitBeat(-std::numeric_limits<double>::infinity(), std::nanf(""), now); break;
            default: lock.submitOwnBeat(now, 1.0f, now); break;             // the other source's
        }
    });
    ASSERT_EQ(clean.beats.size(), dirty.beats.size());
    for (size_t i = 0; i < clean.beats.size(); ++i) ASSERT_EQ(clean.beats[i], dirty.beats[i]) << "frame " << i;
}
