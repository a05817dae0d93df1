// The plug-in's own beat tracker: finds the music's beats in the spectrum
// bytes the host hands every Render, for hosts that know nothing of beats.
//
// The spectrum's loudness in four bands, sampled at each frame's instant, is
// carried onto a fixed 10 ms grid, and the rise over each 10 ms is the onset
// strength: the tracker works in time, so that any frame rate, or frames
// coming unevenly, give the same onsets. Four times a second the
// strength's autocorrelation over the last six seconds is measured and
// averaged with the measurements before; the tempo is the lag that repeats
// at one, at two and at half of it (not a period of one and a half beats,
// which dense eighths line up with too), between 60 and 200 beats a minute
// with a broad preference round 120. A comb over the last eight beats at
// that tempo, in each band, finds the phase: each band votes by how clearly
// its own onsets fall there, so the kick's lowest bin holds the beat under
// louder bass notes, hi-hats or swung eighths between the kicks. The phase
// of the beats handed on is held unless another is clearly better. Each
// beat so found, a moment after it has passed, is handed to the beat lock
// with the comb's contrast as its confidence and the period found, so that
// beats handed on several beats apart keep the lock at the beat's tempo.
// The comb may settle on the wrong half of the beat in music whose loudest
// onsets (a snare, a bass note) fall between the kicks: a tally over the last
// half minute or so of how the kicks' band (40-120 Hz, the energy's rise)
// rises at the beats handed on against half a beat before them says which
// half the kicks are on, and where it says the other half clearly, the
// beats handed on move by half a beat (and stay there until the tally says
// clearly otherwise). In silence, or where nothing repeats, no beats are handed on and the lock
// runs on by itself; where the onsets repeat only weakly (a dense passage),
// the tempo found is held for when they come back.
//
// Plain data of fixed size; host thread only.
#pragma once

#include <cstdint>

namespace qx {

class BeatLock;

class SpectrumBeatTracker {
public:
    static constexpr double binMs = 10.0;        // the onset strength's grid
    static constexpr int historyBins = 1024;     // 10.24 s kept
    static constexpr int tempoBins = 600;        // six seconds for the tempo
    static constexpr int shortestLag = 30;       // 200 beats a minute
    static constexpr int longestLag = 100;       // 60 beats a minute
    static constexpr int combBeats = 8;
    static constexpr int spectrumBins = 288;     // the bytes read of channel 0

    SpectrumBeatTracker();

    // Forgets everything heard.
    void restart();

    // One frame: channel 0's spectrum bytes (at least 288) heard at nowMs.
    // May hand a beat to the lock.
    void observe(const unsigned char* spectrum, double nowMs, BeatLock& lock);

    // What the tracker has found (for tests and tuning): the beat period in
    // ms (0 while none), and the latest beat handed on.
    double periodMs() const { return periodBins_ * binMs; }
    double latestBeatMs() const { return lastHandedMs_; }
    // Whether the beats handed on are half a beat off the comb's (the kicks'
    // tally said so), and that tally's t statistic (positive: the kicks are
    // on the beats handed on).
    bool halfShifted() const { return halfShift_; }
    double kickTally() const;
    // How strongly the onsets repeat at the tempo found (its autocorrelation
    // against their variance, averaged over the latest measurements) and how far the comb's best phase stands out
    // (0..1), as last measured.
    double periodicity() const { return periodicity_; }
    float contrast() const { return contrast_; }

private:
    static constexpr int bandCount = 4;
    static void bandLevels(const unsigned char* spectrum, float levels[bandCount]);
    // The autocorrelation's lags are computed a few per 10 ms heard, so that
    // no frame pays for all of them; the tempo is chosen when all are done.
    void scoreSomeLags(int64_t bins);
    double autocorrelation(int lag, double mean, int window) const;
    void chooseTempo();
    void findBeat(double nowMs, BeatLock& lock);
    float at(int64_t bin) const { return history_[static_cast<uint64_t>(bin) % historyBins]; }
    void tallyKicks(double foundMs);
    float lowPeakNear(double ms) const;
    float bandAt(int band, int64_t bin) const { return bandHistory_[band][static_cast<uint64_t>(bin) % historyBins]; }
    float smoothedAt(int64_t bin) const { return smoothed_[static_cast<uint64_t>(bin) % historyBins]; }

    // The band levels of the latest frame and at the grid's latest edge.
    float frameLevels_[bandCount]{};
    float gridLevels_[bandCount]{};
    float frameLow_ = 0.0f;  // the kicks' band's energy (log), likewise
    float gridLow_ = 0.0f;
    double frameMs_ = 0.0;  // the latest frame's instant (less the onset lead)
    bool haveFrame_ = false;

    float history_[historyBins]{};
    float smoothed_[historyBins]{};  // over three bins, for the tempo
    float bandHistory_[bandCount][historyBins]{};  // each band's rise
    float lowHistory_[historyBins]{};  // the rise of the kicks' band's energy
    int64_t headBin_ = -1;  // the newest bin completed, in bins of the clock
    int64_t binsSeen_ = 0;

    double lagScores_[2 * longestLag + 1]{};
    double lagAverage_[2 * longestLag + 1]{};  // against the variance, averaged
    int64_t temposChosen_ = 0;
    int nextLag_ = shortestLag / 2;
    double windowMean_ = 0.0;
    double windowVariance_ = 0.0;

    double periodBins_ = 0.0;
    bool weakTempo_ = false;  // the onsets repeat too weakly for beats
    double periodicity_ = 0.0;
    float contrast_ = 0.0f;
    double lastFoundMs_ = -1e300;   // the comb's latest beat handed on
    double lastHandedMs_ = -1e300;  // the same beat as handed on (shifted or not)
    // The kicks' tally: differences (the band's rise at the beat handed on
    // less half a beat off it) weighed down with the time since, their
    // squares and their weights.
    double tallySum_ = 0.0;
    double tallySquares_ = 0.0;
    double tallyWeight_ = 0.0;
    double tallyPeriodBins_ = 0.0;
    bool halfShift_ = false;
    int32_t persisting_ = 0;  // beats in a row the tally said the other half
    float recentPeak_ = 0.0f;  // slowly falling maximum of the onset strength
};

// The tracker of the running plug-in (mode 2 of the beat lock).
extern SpectrumBeatTracker spectrumBeatTracker;

}  // namespace qx
