// The beats of live audio from what has been heard so far: every half second
// the onset strength of the last seconds heard is analysed as `render`
// analyses a whole stretch (beat_grid.h: the tempo from its autocorrelation
// with a metrical check, the beats by dynamic programming), the beats moved
// onto the kicks where the low band says they are between them, and the
// beats to come are predicted on the line through the recent ones. aubio's
// live beats keep a period of whole hops (1 % off at 118 beats a minute, so
// they drift through the phase), often hold the off-beat on these tracks,
// and carry a confidence of 0 for the first seconds (on real recordings up
// to half a minute); these are at the music's own tempo from the first few
// seconds.
#pragma once

#include "app/beat_tracker.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

class LiveBeatGrid {
public:
    // Audio analysed at once, the latest heard.
    static constexpr double windowSeconds = 12.0;
    // Audio heard before the first analysis.
    static constexpr double earliestSeconds = 3.0;
    // Stream time between two analyses.
    static constexpr double stepSeconds = 0.5;
    // How far past the audio heard the beats are predicted.
    static constexpr double aheadSeconds = 3.0;
    // The recent beats the prediction's line goes through.
    static constexpr double lineSeconds = 5.0;
    // Consecutive analyses that find the same grid before it is predicted
    // on: a passage without a beat (a breakdown of pads) gives a new grid
    // every time.
    static constexpr int agreementNeeded = 3;
    // A grid found this many analyses in a row is held: a grid at twice or
    // half its tempo, or half a beat from it, is taken as the held one (the
    // same beats at its level and phase) until such a grid has been found
    // `challengeNeeded` analyses in a row, or the low band says clearly that
    // its beats are the kicks (then it is the new grid). On
    // dense or ambiguous music the analyses of a few seconds flip between
    // the beat and its half, and after a short break may come back on the
    // off-beat for a few seconds; each flip pulls the plug-in's lock off
    // its tempo for a beat or two.
    static constexpr int holdAfter = 8;
    static constexpr int challengeNeeded = 12;
    // A held grid not found for this long is let go (its phase, carried on
    // at its period, may have drifted).
    static constexpr double holdSeconds = 4.0;
    // Where the onsets repeat too weakly for the line through the placed
    // beats, a grid is still found at the tempo's period alone once that
    // period has stayed near the one of the latest grid predicted on the
    // line for this many analyses (4 s).
    static constexpr int steadyNeeded = 8;
    // The kicks' half of the beat: the rise of the energy from 40 to 120 Hz
    // just after each beat of the grid (at its onset) against just after its
    // "and", over the beats heard at the grid's tempo. On dense music the
    // strongest onsets may be a snare on every "and" for minutes. The grid
    // is put on the "and" once that says so this clearly (a t statistic
    // under -kicksClearly), this many analyses in a row, over at least this
    // many beats, and back to the grid as found once it no longer does
    // (above -kicksUnclear); grids slower than kicksSlowest are not counted.
    static constexpr double kicksClearly = 3.5;
    static constexpr double kicksUnclear = 1.0;
    static constexpr int kicksLasting = 4;
    static constexpr int kicksLeastBeats = 24;
    static constexpr double kicksSlowest = 60.0 / 110.0;  // seconds a beat
    // The grid the evidence is counted on is carried over breaks (no grid,
    // or one a quarter of a beat off) up to this long.
    static constexpr double kicksCarriedSeconds = 8.0;
    // The weight of a predicted beat for the plug-in's lock.
    static constexpr float predictedConfidence = 0.5f;

    // A stream at `sampleRate` whose first frame is `firstFrame`.
    LiveBeatGrid(int sampleRate, double firstFrame);
    ~LiveBeatGrid();
    LiveBeatGrid(const LiveBeatGrid&) = delete;
    LiveBeatGrid& operator=(const LiveBeatGrid&) = delete;

    // The next `frames` interleaved stereo frames of the stream.
    void feed(const float* stereo, int64_t frames);
    // The same, with silence.
    void feedSilence(int64_t frames);
    // Analyses the latest audio when a step's worth has been heard since the
    // last analysis; true when it did (predicted() is then new).
    bool analyse();
    // The beats from half a second before the audio heard up to aheadSeconds
    // past it (stream frames), as of the latest analysis; empty when it found
    // no beat (too little heard yet, silence).
    const std::vector<HeardBeat>& predicted() const { return ahead; }
    // The stream frame up to which audio has been heard.
    double heardTo() const { return heard; }

private:
    // The onset strength of the stream in two overlapping instances: each
    // keeps every value it computed, so each is replaced by a fresh one as
    // it grows old, the other holding the recent past meanwhile.
    void renew();
    const OnsetStrength& elder() const;

    // The grid of the latest audio: its period and one of its beats (stream
    // frames, the beat near the newest audio); false when there is none.
    bool estimate(double& period, double& beat);
    // Moves the placed beats on to where, between them, the low band's
    // energy is much higher (the kicks, where the placed beats followed
    // louder notes between them).
    void holdTheKicks(const OnsetStrength& onset, size_t from, const std::vector<float>& recent,
                      std::vector<double>& beats) const;
    double lowEnergyNear(double frame) const;
    // The grid found (period and a beat, stream frames), as the held grid
    // takes it: changed to the held grid's level and phase where it is
    // their half, double or off-beat and has not been found long enough.
    void hold(double& period, double& beat);
    // Adds the kicks' evidence at the beats of the grid to predict on (period
    // and a beat, stream frames) heard since the last analysis, and returns
    // the grid's beat moved onto the half of the beat the kicks are on.
    double onTheKicks(double period, double beat);
    double lowRiseAfter(const OnsetStrength& onset, double frame) const;

    int rate;
    double first;
    double heard;
    double analysedAt;
    std::unique_ptr<OnsetStrength> onsets[2];
    // The rise of the energy of the band under about 150 Hz (two one-pole
    // low passes) per `lowHop` frames, the latest windowSeconds and more.
    int lowHop = 256;
    double lowCoefficient = 0.0;
    double low1 = 0.0, low2 = 0.0, lowSum = 0.0, lowPrevious = 0.0;
    int lowFilled = 0;
    double lowStart = 0.0;  // stream frame of lowEnergy's first value
    std::vector<float> lowEnergy;
    std::vector<float> silence;
    std::vector<HeardBeat> ahead;
    double previousPeriod = 0.0;  // the analysis before's grid (0: none)
    double previousBeat = 0.0;
    int agreeing = 0;  // consecutive analyses that agreed with the one before
    double heldPeriod = 0.0;  // the held grid (0: none)
    double heldBeat = 0.0;
    double heldSeen = 0.0;  // the stream frame it was last found at
    int heldFor = 0;        // consecutive analyses that found it
    int challenged = 0;     // consecutive analyses that found its half, double or off-beat
    // The tempo's period of the latest analysis (stream frames), whether its
    // grid is the line through the placed beats (it passed the repetition
    // gate), and the tempo's period when such a grid was last predicted on
    // (0: none).
    double tempoPeriod = 0.0;
    bool lineGrid = false;
    double trustedPeriod = 0.0;
    // Consecutive analyses whose tempo's period was near the trusted one,
    // and the latest of those periods (at the trusted one's level).
    int steadyFor = 0;
    std::array<double, steadyNeeded> steadyPeriods{};
    // The grid the kicks' evidence is counted on (0: none): its period and a
    // beat; the evidence (the sum, the sum of squares and the number of the
    // low band's rise after its beats less that after its "and"), the stream
    // frame up to which beats were counted, whether the kicks are on its
    // "and", and for how many analyses in a row the evidence said the other.
    double kickPeriod = 0.0;
    double kickBeat = 0.0;
    double kickSum = 0.0, kickSquares = 0.0;
    int kickCount = 0;
    double kickCounted = 0.0;
    double kickSeen = 0.0;  // the stream frame a grid was last counted on it at
    bool kicksOnTheAnd = false;
    int kicksAgainst = 0;
};

}  // namespace qx
