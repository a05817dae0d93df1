// The plug-in's own beat tracker: finds the music's beats in the spectrum
// bytes the host hands every Render, for hosts that know nothing of beats.
//
// The spectrum's loudness in four bands, sampled at each frame's instant, is
// carried onto a fixed 10 ms grid, and the rise over each 10 ms (the kick's
// lows weighing most, the hi-hats' highs least) is the onset strength: the
// tracker works in time, so that any frame rate, or frames coming unevenly,
// give the same onsets. Four times a second the tempo is taken from the
// strength's autocorrelation over the last six seconds; a comb over the last
// eight beats at that tempo finds the phase with the most onset strength,
// which is where the kicks are rather than the off-beat bass or hi-hats, and
// holds the phase of the beats handed on unless another is clearly better.
// Each beat so found, a moment after it has passed, is handed to the beat
// lock with the comb's contrast as its confidence. In silence, or where
// nothing repeats, no beats are handed on and the lock runs on by itself.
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
    double latestBeatMs() const { return lastEmittedMs_; }
    // How strongly the onsets repeat at the tempo found (its autocorrelation
    // against their variance) and how far the comb's best phase stands out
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
    float smoothedAt(int64_t bin) const { return smoothed_[static_cast<uint64_t>(bin) % historyBins]; }

    // The band levels of the latest frame and at the grid's latest edge.
    float frameLevels_[bandCount]{};
    float gridLevels_[bandCount]{};
    double frameMs_ = 0.0;  // the latest frame's instant (less the onset lead)
    bool haveFrame_ = false;

    float history_[historyBins]{};
    float smoothed_[historyBins]{};  // over three bins, for the tempo
    int64_t headBin_ = -1;  // the newest bin completed, in bins of the clock
    int64_t binsSeen_ = 0;

    double lagScores_[2 * longestLag + 1]{};
    int nextLag_ = shortestLag;
    double windowMean_ = 0.0;
    double windowVariance_ = 0.0;

    double periodBins_ = 0.0;
    double periodicity_ = 0.0;
    float contrast_ = 0.0f;
    double lastEmittedMs_ = -1e300;
    float recentPeak_ = 0.0f;  // slowly falling maximum of the onset strength
};

// The tracker of the running plug-in (mode 2 of the beat lock).
extern SpectrumBeatTracker spectrumBeatTracker;

}  // namespace qx
