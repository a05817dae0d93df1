// The beats the program finds and hands to the plug-in: aubio over a whole
// stretch for rendering, aubio live on the audio as it is heard, and the
// beat options of the command line.
#include "app/audio_clip.h"
#include "app/beat_feed.h"
#include "app/beat_tracker.h"
#include "app/command_line.h"
#include "app/live_beat_grid.h"
#include "app/rhythm_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace qx {
namespace {

// The distance from t to the nearest of `beats`.
double nearest(const std::vector<double>& beats, double t) {
    double d = 1e9;
    for (double b : beats) d = std::min(d, std::fabs(b - t));
    return d;
}

double medianInterval(const std::vector<double>& t) {
    std::vector<double> gaps;
    for (size_t i = 1; i < t.size(); ++i) gaps.push_back(t[i] - t[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    return gaps.empty() ? 0.0 : gaps[gaps.size() / 2];
}

// The render's analysis: the beats found in a stretch are the music's beats
// (not its off-beats) at its tempo or half of it, from the stretch's first
// beat on, wherever the stretch starts.
TEST(BeatAnalysis, FindsTheBeatsOfAStretchFromItsFirstBeat) {
    const struct {
        const char* track;
        double start;
    } cases[] = {{"house-128", 0.0}, {"offbeat-hats-100", 0.0}, {"hiphop-92", 10.3}, {"dnb-172", 5.0}};
    for (const auto& c : cases) {
        RhythmTrack track;
        ASSERT_TRUE(rhythmTrack(c.track, track, 30.0));
        const int64_t first = std::llround(c.start * track.clip.sampleRate);
        std::vector<double> found;
        for (const HeardBeat& b : findBeats(track.clip, first, track.clip.frameCount() - first)) {
            found.push_back(b.frame / track.clip.sampleRate);
        }
        ASSERT_GT(found.size(), 8u) << c.track;
        const double period = track.beats[1] - track.beats[0];
        int onBeat = 0;
        for (double t : found) onBeat += nearest(track.beats, t) < 0.035 ? 1 : 0;
        EXPECT_GE(onBeat, static_cast<int>(found.size() * 9 / 10)) << c.track;
        const double interval = medianInterval(found);
        const double ratio = interval / period;
        EXPECT_TRUE(std::fabs(ratio - 1.0) < 0.03 || std::fabs(ratio - 2.0) < 0.06) << c.track << " " << ratio;
        // From the first beat: the first one found is within a beat of the start.
        EXPECT_LT(found.front() - c.start, interval + 0.035) << c.track;
        EXPECT_GT(found.front() - c.start, -0.5 * interval) << c.track;
    }
}

// Drum hits mixed into a mono track: a kick (a sine falling onto 55 Hz), a
// snare (noise), a hi-hat (noise's steps) and a chord (saw partials).
class DrumTrack {
public:
    enum Kind { kick, snare, hat, chord, tom, drone };
    DrumTrack(int rate, double seconds)
        : sampleRate(rate), frames(static_cast<int64_t>(seconds * rate)), mono(static_cast<size_t>(frames), 0.0f) {}

    void hit(double at, double length, float gain, Kind kind) {
        const int64_t from = static_cast<int64_t>(at * sampleRate);
        const int64_t count = static_cast<int64_t>(length * sampleRate);
        float last = 0.0f;
        for (int64_t i = 0; i < count && from + i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const float decay = static_cast<float>(std::exp(-t / (0.25 * length)));
            float v = 0.0f;
            if (kind == kick) v = static_cast<float>(std::sin(2.0 * M_PI * (55.0 * t + 40.0 * (1.0 - std::exp(-t / 0.02)) * 0.02)));
            if (kind == snare) v = random();
            if (kind == hat) {
                const float r = random();
                v = r - last;
                last = r;
            }
            if (kind == tom) v = static_cast<float>((1.0 - std::exp(-t / 0.004)) * std::sin(2.0 * M_PI * 172.0 * t));
            if (kind == drone) v = static_cast<float>(std::sin(2.0 * M_PI * 65.0 * (from + i) / sampleRate));
            if (kind == chord) {
                for (double f : {110.0, 165.0, 220.0, 330.0}) v += static_cast<float>(std::fmod(f * t, 1.0) - 0.5);
                v = 0.5f * v + 0.3f * random();
            }
            mono[static_cast<size_t>(from + i)] += gain * decay * v;
        }
    }

    AudioClip clip() const {
        AudioClip out;
        out.sampleRate = sampleRate;
        out.samples.resize(static_cast<size_t>(frames) * 2);
        for (int64_t i = 0; i < frames; ++i) {
            out.samples[static_cast<size_t>(i) * 2] = out.samples[static_cast<size_t>(i) * 2 + 1] = 0.5f * mono[static_cast<size_t>(i)];
        }
        return out;
    }

private:
    float random() {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
    }

    int sampleRate;
    int64_t frames;
    std::vector<float> mono;
    uint32_t noise = 12345u;
};

// A fast rock beat (kick on one and three, snare on two and four, hi-hats on
// the eighths) under chords every one and a half beats: the chords line up
// with the eighths every three of them and tempt a tracker that favours
// periods near 120 a minute onto a period of one and a half beats. The
// render's beats are the beats, at the tempo or half of it.
AudioClip rockWithDottedChords(double bpm, double seconds) {
    DrumTrack drums(44100, seconds);
    const double beat = 60.0 / bpm;
    for (int k = 0; k * beat < seconds; ++k) {
        drums.hit(k * beat, 0.2, 0.5f, k % 2 == 0 ? DrumTrack::kick : DrumTrack::snare);
        drums.hit(k * beat, 0.05, 0.08f, DrumTrack::hat);
        drums.hit((k + 0.5) * beat, 0.05, 0.06f, DrumTrack::hat);
    }
    for (int k = 0; k * 1.5 * beat < seconds; ++k) drums.hit(k * 1.5 * beat, 0.4, 0.08f, DrumTrack::chord);
    return drums.clip();
}

// How many of `found` (seconds) are within 35 ms of a beat at `bpm` from 0.
int onBeatCount(const std::vector<double>& found, double bpm) {
    const double period = 60.0 / bpm;
    int onBeat = 0;
    for (double t : found) {
        const double phase = t / period - std::floor(t / period + 0.5);
        onBeat += std::fabs(phase) * period < 0.035 ? 1 : 0;
    }
    return onBeat;
}

TEST(BeatAnalysis, HoldsTheBeatOfFastMusicNotAPeriodOfOneAndAHalfBeats) {
    for (double bpm : {150.0, 170.0, 180.0, 190.0}) {
        const AudioClip clip = rockWithDottedChords(bpm, 40.0);
        std::vector<double> found;
        for (const HeardBeat& b : findBeats(clip, 0, clip.frameCount())) found.push_back(b.frame / clip.sampleRate);
        ASSERT_GT(found.size(), 8u) << bpm;
        const double period = 60.0 / bpm;
        const double ratio = medianInterval(found) / period;
        EXPECT_TRUE(std::fabs(ratio - 1.0) < 0.02 || std::fabs(ratio - 2.0) < 0.04) << bpm << " BPM: " << ratio;
        EXPECT_GE(onBeatCount(found, bpm), static_cast<int>(found.size() * 8 / 10)) << bpm << " BPM";
    }
}

// Kicks on every beat under a louder snare on every "and" (and hi-hats on
// the eighths), for a stretch and then with the snare moved onto the beats
// for a while, as songs change from verse to chorus: the strongest onsets
// of the first part are the off-beats. The beats stay on the kicks, also in
// a stretch too short to show it alone (the song's first 8 seconds).
TEST(BeatAnalysis, HoldsTheKicksUnderALouderSnareOnTheOffBeats) {
    const struct {
        double bpm, first, seconds;
    } cases[] = {{135.0, 0.0, 60.0}, {150.0, 0.0, 60.0}, {135.0, 0.0, 8.0}};
    for (const auto& c : cases) {
        const double beat = 60.0 / c.bpm;
        DrumTrack drums(44100, 60.0);
        for (int k = 0; k * beat < 60.0; ++k) {
            const double at = k * beat;
            const bool chorus = at > 20.0 && at < 30.0;
            drums.hit(at, 0.15, 0.35f, DrumTrack::kick);
            drums.hit(chorus ? at : at + 0.5 * beat, 0.12, 0.6f, DrumTrack::snare);
            drums.hit(at + 0.25 * beat, 0.03, 0.12f, DrumTrack::hat);
            drums.hit(at + 0.75 * beat, 0.03, 0.12f, DrumTrack::hat);
        }
        const AudioClip clip = drums.clip();
        std::vector<double> found;
        const int64_t first = std::llround(c.first * clip.sampleRate);
        for (const HeardBeat& b : findBeats(clip, first, std::llround(c.seconds * clip.sampleRate))) {
            found.push_back(b.frame / clip.sampleRate);
        }
        const std::string what = std::to_string(c.bpm) + " BPM from " + std::to_string(c.first) + " s";
        ASSERT_GT(found.size(), 8u) << what;
        const double ratio = medianInterval(found) / beat;
        EXPECT_TRUE(std::fabs(ratio - 1.0) < 0.02 || std::fabs(ratio - 2.0) < 0.04) << what << ": " << ratio;
        EXPECT_GE(onBeatCount(found, c.bpm), static_cast<int>(found.size() * 8 / 10)) << what;
    }
}

// Beats that slide half a beat after 40 beats (onto the loud off-beats),
// over an onset strength with a peak at every placed beat: where the kicks
// are on the first run's phase, the second run moves onto it and the slide
// is filled at the period; where the kicks sound on neither half, the beats
// stay as placed, whatever the whole band says.
TEST(BeatAnalysis, OnePhaseFollowsTheKicksOnlyWhereTheySayClearly) {
    constexpr double stepsPerSecond = 44100.0 / 256.0, period = 80.0;
    std::vector<double> placed;
    for (int k = 0; k < 40; ++k) placed.push_back(10.0 + period * k);
    for (int k = 41; k < 90; ++k) placed.push_back(50.0 + period * k);
    const size_t steps = static_cast<size_t>(placed.back()) + 100;
    std::vector<float> onset(steps, 0.0f);
    for (double b : placed) onset[static_cast<size_t>(b)] = 5.0f;
    for (const bool kicksOnTheFirstPhase : {true, false}) {
        std::vector<float> low(steps, 0.0f);
        for (int k = 0; 10.0 + period * k + 20.0 < steps; ++k) {
            // On the first run's beats, or a quarter of a beat from both halves.
            low[static_cast<size_t>(10.0 + period * k + (kicksOnTheFirstPhase ? 0.0 : 20.0))] = 3.0f;
        }
        const std::vector<double> out = onOnePhase(placed, onset, low, stepsPerSecond);
        if (!kicksOnTheFirstPhase) {
            EXPECT_EQ(out, placed);
            continue;
        }
        ASSERT_GT(out.size(), placed.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            const double phase = std::fmod(out[i] - 10.0, period);
            EXPECT_LT(std::min(phase, period - phase), 2.0) << "beat " << i << " at " << out[i];
            if (i > 0) EXPECT_NEAR(out[i] - out[i - 1], period, 0.3 * period) << "beat " << i;
        }
        EXPECT_GT(out.back(), placed.back() - period);
    }
}

TEST(BeatAnalysis, FillsTheStartBackwardsFromTheFirstSteadyRun) {
    const struct {
        std::vector<double> beats;
        double from;
        std::vector<double> expected;
    } cases[] = {
        // A stray beat before a steady run goes; the run's spacing fills back to the start.
        {{0.3, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5}, 0.4, {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5}},
        // Already steady from the start: nothing to add.
        {{0.0, 0.5, 1.0, 1.5, 2.0}, 0.0, {0.0, 0.5, 1.0, 1.5, 2.0}},
        // A steady run at twice the usual tempo (the tracker settling) is no start.
        {{0.0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.9, 2.5, 3.1, 3.7, 4.3, 4.9, 5.5, 6.1}, 0.0,
         {0.1, 0.7, 1.3, 1.9, 2.5, 3.1, 3.7, 4.3, 4.9, 5.5, 6.1}},
        // Never steady: left alone.
        {{0.0, 0.4, 1.3, 1.5, 2.6, 2.7}, 0.0, {0.0, 0.4, 1.3, 1.5, 2.6, 2.7}},
    };
    for (const auto& c : cases) {
        std::vector<HeardBeat> beats;
        for (double b : c.beats) beats.push_back(HeardBeat{b, 0.5f});
        fillLeadingBeats(beats, c.from);
        ASSERT_EQ(beats.size(), c.expected.size());
        for (size_t i = 0; i < beats.size(); ++i) EXPECT_NEAR(beats[i].frame, c.expected[i], 1e-9) << i;
    }
}

// The render's beats put on a steady grid: aubio's jitter of a hop taken
// out, a stretch slipped half a beat onto the off-beat not pulling the beats
// around it, a stumble between two beats (or the first beat back from the
// slip, half a beat after the one before) left out, a breakdown's gap not
// bridged, and steady beats of an unsettled tracker (confidence 0) given
// enough weight to start the lock.
TEST(BeatAnalysis, PutsTheStretchsBeatsOnASteadyGrid) {
    const double period = 0.5;
    std::vector<HeardBeat> beats;
    std::vector<double> truth;  // where each beat handed in belongs
    for (int k = 0; k < 40; ++k) {
        const double jitter = (k % 3 == 0 ? 0.012 : (k % 3 == 1 ? -0.008 : 0.0));
        const bool slipped = k >= 16 && k < 22;  // six beats half a beat late
        double t = 10.0 + k * period + (slipped ? period / 2.0 : 0.0);
        // The first beat back from the slip comes half a beat after the one
        // before, as a stumble does, and goes with it.
        if (k != 22) truth.push_back(t);
        beats.push_back(HeardBeat{t + jitter, k < 10 ? 0.0f : 0.4f});
        if (k == 30) beats.push_back(HeardBeat{t + period / 2.0 + 0.03, 0.4f});  // a stumble
    }
    // After a 4 s gap, a third of a beat later than the old grid would have them.
    for (int k = 0; k < 12; ++k) {
        const double t = 34.0 + period / 3.0 + k * period;
        truth.push_back(t);
        beats.push_back(HeardBeat{t + (k % 2 ? 0.01 : -0.01), 0.4f});
    }
    std::vector<HeardBeat> steady = beats;
    steadyBeatGrid(steady);
    ASSERT_EQ(steady.size(), truth.size());
    double worst = 0.0;
    for (size_t i = 0; i < truth.size(); ++i) worst = std::max(worst, std::fabs(steady[i].frame - truth[i]));
    EXPECT_LT(worst, 0.006);  // from 12 ms
    for (size_t i = 0; i < 10; ++i) EXPECT_GE(steady[i].confidence, steadyConfidence) << i;
    EXPECT_FLOAT_EQ(steady.back().confidence, 0.4f);

    // Too few beats to fit, and beats of unknown confidence, stay as they are.
    std::vector<HeardBeat> few = {{1.0, 0.0f}, {1.5, -1.0f}, {2.02, 0.0f}};
    steadyBeatGrid(few);
    ASSERT_EQ(few.size(), 3u);
    EXPECT_EQ(few[2].frame, 2.02);
    EXPECT_EQ(few[0].confidence, 0.0f);
}

// Beats of a passage where aubio's confidence has sunk (a breakdown, where
// it drifts) are held back; unsettled (0) and unknown (negative) pass.
TEST(BeatAnalysis, TheGateHoldsBackBeatsWhenTheConfidenceSinks) {
    const struct {
        double seconds;
        float confidence;
        bool admitted;
    } beats[] = {
        {0.5, 0.0f, true},  {1.0, 0.0f, true},  {2.0, 0.40f, true}, {3.0, 0.42f, true}, {4.0, 0.25f, true},
        {5.0, 0.10f, false}, {6.0, 0.20f, false}, {7.0, 0.40f, true}, {8.0, -1.0f, true},
        // 30 s on, the confident beats have left the window: a quieter piece's confidence will do.
        {40.0, 0.15f, true}, {41.0, 0.14f, true},
    };
    BeatGate gate(1000);
    for (const auto& b : beats) {
        EXPECT_EQ(gate.admit(HeardBeat{b.seconds * 1000.0, b.confidence}), b.admitted) << b.seconds;
    }
}

// A stand-in for the plug-in's beat hooks.
struct Submitted {
    int32_t mode = -1;
    float accent = -1.0f;
    std::vector<double> times;
    std::vector<float> confidences;
};
Submitted submitted;
void recordLock(int32_t mode, float accent) {
    submitted.mode = mode;
    submitted.accent = accent;
}
void recordBeat(double timeMs, float confidence) {
    submitted.times.push_back(timeMs);
    submitted.confidences.push_back(confidence);
}

QxLinuxExtension beatHooks() {
    QxLinuxExtension e = {};
    e.version = 2;
    e.setBeatLock = recordLock;
    e.submitBeat = recordBeat;
    return e;
}

TEST(BeatFeed, SetsTheLockForTheSourceAndHandsInOnlyAubiosBeats) {
    const struct {
        const char* beat;
        int32_t mode;
        bool handsIn;
    } cases[] = {{"aubio", 1, true}, {"own", 2, false}, {"spec", 0, false}};
    const QxLinuxExtension hooks = beatHooks();
    for (const auto& c : cases) {
        const char* argv[] = {"quavertix", "render", "--demo", "-o", "x.mp4", "--beat", c.beat, "--accent", "0.25"};
        CommandLine options;
        std::string error;
        ASSERT_TRUE(parseCommandLine(9, argv, options, error)) << error;
        submitted = Submitted();
        BeatFeed feed;
        EXPECT_TRUE(feed.configure(&hooks, options));
        EXPECT_EQ(submitted.mode, c.mode) << c.beat;
        EXPECT_FLOAT_EQ(submitted.accent, 0.25f);
        EXPECT_EQ(feed.handsInBeats(), c.handsIn) << c.beat;
    }
    // A plug-in of version 1 has no hooks: only the plain clock can be had.
    QxLinuxExtension old = hooks;
    old.version = 1;
    CommandLine options;
    BeatFeed feed;
    EXPECT_FALSE(feed.configure(&old, options));
    EXPECT_FALSE(feed.handsInBeats());
    options.beatSource = BeatSource::spec;
    EXPECT_TRUE(feed.configure(&old, options));
}

// Live: the audio handed in a frame at a time as it is heard; the beats reach
// the plug-in at the music's beats on its clock, whenever the worker gets
// to them.
TEST(BeatFeed, LiveBeatsOfADrumTrackLandOnTheBeatsOnThePluginsClock) {
    RhythmTrack track;
    ASSERT_TRUE(rhythmTrack("house-128", track, 16.0));
    const AudioClip& clip = track.clip;
    const std::vector<double>& clicks = track.beats;
    const QxLinuxExtension hooks = beatHooks();
    CommandLine options;
    submitted = Submitted();
    BeatFeed feed;
    ASSERT_TRUE(feed.configure(&hooks, options));
    // The clock reads 5000 ms when the clip starts to be heard; 735 frames a frame.
    auto clockAt = [&](int64_t heard) { return 5000.0 + 1000.0 * heard / clip.sampleRate; };
    int64_t heard = 0;
    for (; heard + 735 <= clip.frameCount(); heard += 735) {
        feed.hearLive(clip.samples.data(), heard, heard, 44100, clockAt(heard));
        feed.settleLive();  // the worker keeps up, as it does with audio at its own pace
    }
    feed.hearLive(clip.samples.data(), heard, heard, 44100, clockAt(heard));
    // The track's beats go on at its tempo past the end of the clip: a beat
    // predicted ahead of the last audio heard is the next of them.
    std::vector<double> clickMs;
    for (double c : clicks) clickMs.push_back(5000.0 + 1000.0 * c);
    const double beatMs = 60000.0 / 128.0;
    for (int more = 0; more < 2; ++more) clickMs.push_back(clickMs.back() + beatMs);
    ASSERT_GT(submitted.times.size(), 15u);
    // On the beats (aubio's own wobble is a few hops), with no lag or lead on the whole.
    double offset = 0.0;
    for (double t : submitted.times) {
        EXPECT_LT(nearest(clickMs, t), 40.0) << t;
        for (double c : clickMs) offset += std::fabs(c - t) < 100.0 ? t - c : 0.0;
    }
    EXPECT_LT(std::fabs(offset / submitted.times.size()), 12.0);
    // Every beat after the first four seconds is there.
    for (double c : clickMs) {
        if (c > 9000.0 && c < clockAt(heard) - 1000.0) EXPECT_LT(nearest(submitted.times, c), 40.0) << c;
    }

    // A jump back (another file, a seek) starts afresh: no beat of the old
    // stream comes through with a time of the new one.
    const size_t before = submitted.times.size();
    const double jumpedAt = clockAt(heard) + 20.0;
    for (int64_t again = 0; again < 44100; again += 735) {
        feed.hearLive(clip.samples.data(), again, again, 44100, jumpedAt + 1000.0 * again / 44100);
    }
    for (size_t i = before; i < submitted.times.size(); ++i) EXPECT_GT(submitted.times[i], jumpedAt - 50.0);
}

// Live, from the first seconds: aubio alone hands in beats that its own
// doubt keeps from starting the plug-in's lock for the first eight seconds
// or so, at a period of whole hops (1 % slow at 118 beats a minute) and, on
// these tracks, often on the off-beat, twice the tempo or a swung eighth.
// The beats handed in from five seconds on are the music's, all of them.
TEST(BeatFeed, LiveBeatsAreTheMusicsFromTheFirstSeconds) {
    const QxLinuxExtension hooks = beatHooks();
    for (const char* name : {"hiphop-92", "funk-118", "swing-112", "offbeat-hats-100"}) {
        RhythmTrack track;
        ASSERT_TRUE(rhythmTrack(name, track, 20.0));
        const AudioClip& clip = track.clip;
        CommandLine options;
        submitted = Submitted();
        {
            BeatFeed feed;
            ASSERT_TRUE(feed.configure(&hooks, options));
            // The clock reads the stream's time in ms.
            for (int64_t heard = 735; heard <= clip.frameCount(); heard += 735) {
                feed.hearLive(clip.samples.data(), heard, heard, 44100, 1000.0 * heard / 44100);
                feed.settleLive();
            }
        }
        std::vector<double> beatMs;
        for (double b : track.beats) beatMs.push_back(1000.0 * b);
        const double period = medianInterval(beatMs);
        beatMs.push_back(beatMs.back() + period);  // the next, a beat past the end
        double firstWeighty = 1e9;
        for (size_t i = 0; i < submitted.times.size(); ++i) {
            if (!(submitted.confidences[i] < 0.05f)) firstWeighty = std::min(firstWeighty, submitted.times[i]);
        }
        EXPECT_LT(firstWeighty, 5000.0) << name << ": no beat that starts the lock";
        std::vector<double> late;
        for (double t : submitted.times) {
            if (t < 5000.0) continue;
            late.push_back(t);
            EXPECT_LT(nearest(beatMs, t), 20.0) << name << " " << t;
        }
        for (double b : beatMs) {
            if (b > 5000.0 && b < 1000.0 * clip.durationSeconds()) EXPECT_LT(nearest(late, b), 20.0) << name << " " << b;
        }
    }
}

// Live, through a breakdown of pads alone (30.97 to 54.19 s): the grid
// predicts hardly any beats over it (the plug-in's lock runs on at its
// tempo), and once the groove is back its predictions are the music's beats
// again.
TEST(LiveBeatGrid, PredictsHardlyAnyBeatsOverABreakdownAndTheBeatsAgainAfter) {
    RhythmTrack track;
    ASSERT_TRUE(rhythmTrack("breakdown-124", track));
    const AudioClip& clip = track.clip;
    LiveBeatGrid grid(clip.sampleRate, 0.0);
    int analysesOverPads = 0, predictedOverPads = 0, offTheBeatAfter = 0, analysesAfter = 0;
    for (int64_t at = 0; at + 735 <= clip.frameCount(); at += 735) {
        grid.feed(clip.samples.data() + at * 2, 735);
        if (!grid.analyse()) continue;
        const double heard = grid.heardTo() / clip.sampleRate;
        if (heard > 40.0 && heard < 54.19) {
            ++analysesOverPads;
            predictedOverPads += grid.predicted().empty() ? 0 : 1;
        }
        if (heard > 60.0 && heard < clip.durationSeconds() - 1.0) {
            ++analysesAfter;
            // The next beat to be handed in: the first ahead of the audio heard.
            double next = -1.0;
            for (const HeardBeat& b : grid.predicted()) {
                if (b.frame > grid.heardTo()) {
                    next = b.frame / clip.sampleRate;
                    break;
                }
            }
            if (next < 0.0 || nearest(track.beats, next) > 0.03) ++offTheBeatAfter;
        }
    }
    // The pads' chords repeat too, now and then enough for a grid: in two
    // of the 28 analyses here; a grid over all of them is the fault.
    EXPECT_GT(analysesOverPads, 20);
    EXPECT_LE(predictedOverPads, 3);
    EXPECT_GT(analysesAfter, 20);
    EXPECT_EQ(offTheBeatAfter, 0);
}

TEST(CommandLine, BeatSourceAndAccent) {
    const struct {
        std::vector<const char*> args;
        BeatSource source;
        float accent;
    } cases[] = {
        {{"quavertix"}, BeatSource::aubio, defaultAccent},
        {{"quavertix", "--beat", "own"}, BeatSource::own, defaultAccent},
        {{"quavertix", "play", "a.wav", "--beat=spec", "--accent", "0"}, BeatSource::spec, 0.0f},
        {{"quavertix", "capture", "--accent=1"}, BeatSource::aubio, 1.0f},
        {{"quavertix", "render", "--demo", "-o", "x/", "--beat", "aubio", "--accent", "0.7"}, BeatSource::aubio, 0.7f},
    };
    for (const auto& c : cases) {
        CommandLine options;
        std::string error;
        ASSERT_TRUE(parseCommandLine(static_cast<int>(c.args.size()), c.args.data(), options, error)) << error;
        EXPECT_EQ(options.beatSource, c.source);
        EXPECT_FLOAT_EQ(options.accent, c.accent);
    }
    const std::vector<std::vector<const char*>> bad = {
        {"quavertix", "--beat", "kick"}, {"quavertix", "--beat"}, {"quavertix", "--beat="},
        {"quavertix", "--accent", "1.5"}, {"quavertix", "--accent", "-0.1"}, {"quavertix", "--accent", "nan"},
        {"quavertix", "--accent", "0.5x"}, {"quavertix", "--accent="},
    };
    for (const auto& args : bad) {
        CommandLine options;
        std::string error;
        EXPECT_FALSE(parseCommandLine(static_cast<int>(args.size()), args.data(), options, error)) << args[1] << " " << args.back();
        const std::string option(args[1]);
        EXPECT_NE(error.find(option.substr(0, option.find('='))), std::string::npos) << error;
    }
}

// Live, after a short break: a groove, a second and a half of silence, then
// nine seconds with a loud hi-hat and a snare on every "and", louder than the
// kicks, before the groove comes back. Over those seconds the analyses come
// to place the beats on the loud "and"s, half a beat off, which would pull
// the plug-in's lock half a beat over and back; the grid held before the
// break holds the kicks' beat through them (the low band says nothing for
// the "and"s).
// The live grid fed a clip a video frame's worth at a time: over the
// analyses heard between `from` and `to` seconds, how many predicted the next
// beat on a beat of `beat` seconds, and how many on its "and".
struct NextBeats {
    int analyses = 0, onTheBeat = 0, offTheBeat = 0;
};

NextBeats countNextBeats(const AudioClip& clip, double beat, double from, double to) {
    LiveBeatGrid grid(clip.sampleRate, 0.0);
    NextBeats count;
    for (int64_t at = 0; at + 735 <= clip.frameCount(); at += 735) {
        grid.feed(clip.samples.data() + at * 2, 735);
        const double heard = grid.heardTo() / clip.sampleRate;
        if (!grid.analyse() || heard < from || heard > to) continue;
        ++count.analyses;
        for (const HeardBeat& b : grid.predicted()) {
            if (b.frame > grid.heardTo()) {
                const double place = b.frame / clip.sampleRate / beat, off = std::fabs(place - std::round(place));
                count.onTheBeat += off < 0.1 ? 1 : 0;
                count.offTheBeat += std::fabs(off - 0.5) < 0.1 ? 1 : 0;
                break;
            }
        }
    }
    return count;
}

TEST(LiveBeatGrid, HoldsTheBeatThroughSecondsOfLouderOffBeats) {
    const double beat = 60.0 / 128.0, seconds = 40.0;
    DrumTrack drums(44100, seconds);
    for (int k = 1; k * beat < seconds; ++k) {
        const double at = k * beat;
        if (at > 16.5 && at < 18.0) continue;
        const bool loudAnds = at > 18.0 && at < 27.0;
        drums.hit(at, 0.15, loudAnds ? 0.25f : 0.5f, DrumTrack::kick);
        if (loudAnds) {
            drums.hit(at + 0.5 * beat, 0.1, 1.0f, DrumTrack::hat);
            drums.hit(at + 0.5 * beat, 0.12, 0.5f, DrumTrack::snare);
        } else {
            if (k % 2 == 1) drums.hit(at, 0.12, 0.4f, DrumTrack::snare);
            drums.hit(at + 0.5 * beat, 0.05, 0.08f, DrumTrack::hat);
        }
    }
    const NextBeats next = countNextBeats(drums.clip(), beat, 18.0, 32.0);
    EXPECT_GE(next.onTheBeat, 24);
    EXPECT_LE(next.offTheBeat, 1);
}

// Live, on dense music played by hand: a fast beat (kick on every beat, a
// louder snare on every other one), each hit up to 20 ms early or late, under
// chords on every sixteenth at uneven strength, as a metal song's guitars
// are. Its onsets repeat at the beat, but the raw strength, whose peaks
// wander by a step or two, hardly correlates with itself a beat later, and
// the line through the beats placed on it tilts by a few per cent with every
// slip. A grid only where the raw strength repeats leaves the plug-in's lock
// running on for seconds at whatever tempo the last grid had (here 5 of 57
// analyses predict at the tempo; a third is asked for).
TEST(LiveBeatGrid, PredictsTheTempoOfDenseMusicPlayedByHand) {
    const double bpm = 170.0, beat = 60.0 / bpm, seconds = 40.0;
    DrumTrack drums(44100, seconds);
    uint32_t state = 2024u;
    auto uniform = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    for (int k = 1; k * beat < seconds; ++k) {
        const double at = k * beat;
        drums.hit(at + 0.04 * (uniform() - 0.5), 0.15, 0.4f, DrumTrack::kick);
        if (k % 2 == 1) drums.hit(at + 0.04 * (uniform() - 0.5), 0.12, 0.5f, DrumTrack::snare);
        for (int s = 0; s < 4; ++s) {
            drums.hit(at + 0.25 * s * beat + 0.04 * (uniform() - 0.5), 0.08, static_cast<float>(0.03 + 0.1 * uniform()),
                      DrumTrack::chord);
        }
    }
    const AudioClip clip = drums.clip();
    LiveBeatGrid grid(clip.sampleRate, 0.0);
    int analyses = 0, onTempo = 0, onTheBeat = 0;
    for (int64_t at = 0; at + 735 <= clip.frameCount(); at += 735) {
        grid.feed(clip.samples.data() + at * 2, 735);
        if (!grid.analyse() || grid.heardTo() < 12.0 * clip.sampleRate) continue;
        ++analyses;
        const std::vector<HeardBeat>& ahead = grid.predicted();
        if (ahead.size() < 2) continue;
        // The predicted beats' period, at the beat or at half time, within 1 %.
        const double period = (ahead[1].frame - ahead[0].frame) / clip.sampleRate;
        const double level = std::round(period / beat);
        if (level >= 1.0 && level <= 2.0 && std::fabs(period / (level * beat) - 1.0) <= 0.01) ++onTempo;
        for (const HeardBeat& b : ahead) {
            if (b.frame > grid.heardTo()) {
                const double place = b.frame / clip.sampleRate / beat;
                onTheBeat += std::fabs(place - std::round(place)) < 0.1 ? 1 : 0;
                break;
            }
        }
    }
    ASSERT_GT(analyses, 50);
    EXPECT_GE(onTempo, analyses / 3);
    EXPECT_GE(onTheBeat, analyses / 3);
}

// Drum and bass at 172, danced at half of it: kicks on 1 and on the "and" of
// 3, snares on 2 and 4, a long sub bass from each kick. The beats the grid
// places at half the tempo fall on the snares, which are the music's beats;
// the kicks' low rise lies half way along every other interval and three
// quarters of the way along the others, with the bass swelling after both.
// Moving the placed beats two thirds of the way, where that rise adds up
// most, put them on no note at all, a third of the music's beat late; the
// line through them then mostly fails its gate (on the code before, 31 of
// the 73 analyses after 12 s predicted a next beat on the beat).
TEST(LiveBeatGrid, HoldsTheBeatsOfATwoStepWhereItsKicksAreSyncopated) {
    RhythmTrack track;
    ASSERT_TRUE(rhythmTrack("dnb-172", track));
    const AudioClip& clip = track.clip;
    LiveBeatGrid grid(clip.sampleRate, 0.0);
    int analyses = 0, onTheBeat = 0;
    for (int64_t at = 0; at + 735 <= clip.frameCount(); at += 735) {
        grid.feed(clip.samples.data() + at * 2, 735);
        if (!grid.analyse() || grid.heardTo() / clip.sampleRate < 12.0) continue;
        ++analyses;
        for (const HeardBeat& b : grid.predicted()) {
            if (b.frame > grid.heardTo()) {
                onTheBeat += nearest(track.beats, b.frame / clip.sampleRate) <= 0.03 ? 1 : 0;
                break;
            }
        }
    }
    EXPECT_GT(analyses, 60);
    EXPECT_GE(3 * onTheBeat, 2 * analyses);
}

// Live, a fast beat whose kicks (on the beat) are quieter than the hi-hat and
// floor tom on every "and", over a bass drone: the strongest onsets are the
// "and"s, and under 150 Hz the tom carries more energy than the kick, so the
// beats placed on the onsets stay on the "and"s (on the code before, every
// analysis from 20 s on predicts the "and"); only the kicks make the energy
// from 40 to 120 Hz rise, just after their onsets. After a while of that the
// grid is on the kicks.
TEST(LiveBeatGrid, EndsOnTheKicksUnderALouderHiHatAndTomOnTheAnds) {
    const double bpm = 150.0, beat = 60.0 / bpm, seconds = 60.0;
    DrumTrack drums(44100, seconds);
    for (int k = 1; k * beat < seconds; ++k) {
        const double at = k * beat;
        drums.hit(at, 0.15, 0.3f, DrumTrack::kick);
        drums.hit(at + 0.5 * beat, 0.1, 1.2f, DrumTrack::hat);
        drums.hit(at + 0.5 * beat, 0.15, 1.6f, DrumTrack::tom);
        drums.hit(at + 0.25 * beat, 0.03, 0.1f, DrumTrack::hat);
        drums.hit(at + 0.75 * beat, 0.03, 0.1f, DrumTrack::hat);
        drums.hit(at - 0.25 * beat, 1.0, 0.05f, DrumTrack::drone);
        drums.hit(at + 0.25 * beat, 1.0, 0.05f, DrumTrack::drone);
    }
    const NextBeats next = countNextBeats(drums.clip(), beat, 20.0, seconds);
    ASSERT_GT(next.analyses, 60);
    EXPECT_GE(next.onTheBeat, next.analyses * 9 / 10);
    EXPECT_LE(next.offTheBeat, next.analyses / 20);
}

}  // namespace
}  // namespace qx
