#include "direction/spectrum_beat_tracker.h"

#include <cmath>

#include "direction/beat_lock.h"

namespace qx {

SpectrumBeatTracker spectrumBeatTracker;

namespace {

// Bands of channel 0's bins (38.28 Hz each on the Linux program's scale, a
// host's own bins elsewhere): the kick's lows, the low mids, the kick's and
// the snare's attack, the hi-hats. The lows weigh most; the low mids, where
// a bass line's notes rise, not at all, so that bass notes between the kicks
// do not pull the beat off them; the hi-hats' highs little.
constexpr int bandEdges[] = {1, 5, 24, 100, 288};
constexpr float bandWeights[] = {1.0f, 0.0f, 0.5f, 0.15f};

// The tempo's lags are scored a few per 10 ms bin heard, all of them in a
// quarter of a second.
constexpr int binsPerTempo = 25;
constexpr int longestScoredLag = 2 * SpectrumBeatTracker::longestLag;
// The tempo found is held unless another scores this much better.
constexpr double tempoHold = 1.4;
// Preferred tempo of the prior (in bins: 120 beats a minute) and its width
// in octaves.
constexpr double preferredLag = 50.0;
constexpr double priorOctaves = 1.0;
// The comb's weight per beat further back.
constexpr float combAgeing = 0.8f;
// The phase of the beats handed on is held, for this many beats after the
// latest, unless another phase's comb is this much better.
constexpr double holdBeats = 4.0;
constexpr float phaseHold = 1.25f;
// A beat is handed on once this much time has passed since it (the onset
// has then risen fully), and only if the comb stands out from its average
// by this share.
constexpr double settleMs = 40.0;
constexpr float leastContrast = 0.45f;
// The tempo's autocorrelation must reach this share of the variance of the
// onset strength: noise does not.
constexpr double leastPeriodicity = 0.15;
constexpr double clearPeriodicity = 0.5;
// The recent peak of the onset strength falls by this share per bin.
constexpr float peakFall = 0.9997f;
// The spectrum's window ends at the moment heard; its onsets sit this much
// earlier on average.
constexpr double onsetLeadMs = 10.0;
// A clock set back by more than this starts the tracker over.
constexpr double restartBackMs = 1000.0;

}  // namespace

SpectrumBeatTracker::SpectrumBeatTracker() { restart(); }

void SpectrumBeatTracker::restart() {
    haveFrame_ = false;
    frameMs_ = 0.0;
    for (float& h : history_) h = 0.0f;
    for (float& h : smoothed_) h = 0.0f;
    headBin_ = -1;
    binsSeen_ = 0;
    periodBins_ = 0.0;
    lastEmittedMs_ = -1e300;
    recentPeak_ = 0.0f;
    for (double& s : lagScores_) s = 0.0;
    nextLag_ = shortestLag;
}

void SpectrumBeatTracker::bandLevels(const unsigned char* spectrum, float levels[bandCount]) {
    for (int b = 0; b < bandCount; ++b) {
        int32_t sum = 0;
        for (int k = bandEdges[b]; k < bandEdges[b + 1]; ++k) sum += spectrum[k];
        levels[b] = std::log1p(static_cast<float>(sum) / static_cast<float>(bandEdges[b + 1] - bandEdges[b]));
    }
}

void SpectrumBeatTracker::observe(const unsigned char* spectrum, double nowMs, BeatLock& lock) {
    if (spectrum == nullptr || !std::isfinite(nowMs)) return;
    float levels[bandCount];
    bandLevels(spectrum, levels);
    // The spectrum's window ends at the moment heard; its onsets sit a
    // little earlier.
    const double t = nowMs - onsetLeadMs;
    if (haveFrame_ && (t < frameMs_ - restartBackMs || t > frameMs_ + historyBins * binMs)) {
        // The clock was set back or stood still for ten seconds: start over
        // from the levels heard now.
        restart();
    }
    if (!haveFrame_) {
        for (int b = 0; b < bandCount; ++b) frameLevels_[b] = gridLevels_[b] = levels[b];
        frameMs_ = t;
        headBin_ = static_cast<int64_t>(std::floor(t / binMs)) - 1;
        haveFrame_ = true;
        return;
    }
    if (t <= frameMs_) {
        // No time has passed (or a little was taken back): the levels are the
        // newest, the rise since the grid's last edge is counted later.
        for (int b = 0; b < bandCount; ++b) frameLevels_[b] = levels[b];
        return;
    }
    // The band levels, sampled at this frame's instant, are carried onto the
    // edges of the 10 ms grid between the previous frame and this one
    // (linearly), and each bin's onset strength is the rise of the levels
    // over its 10 ms: the same music gives the same strengths whatever the
    // frame rate or its jitter.
    const int64_t newest = static_cast<int64_t>(std::floor(t / binMs)) - 1;
    int64_t completed = 0;
    for (int64_t bin = headBin_ + 1; bin <= newest; ++bin) {
        const double edge = static_cast<double>(bin + 1) * binMs;
        const float share = static_cast<float>((edge - frameMs_) / (t - frameMs_));
        float strength = 0.0f;
        for (int b = 0; b < bandCount; ++b) {
            const float level = frameLevels_[b] + share * (levels[b] - frameLevels_[b]);
            if (level > gridLevels_[b]) strength += bandWeights[b] * (level - gridLevels_[b]);
            gridLevels_[b] = level;
        }
        history_[static_cast<uint64_t>(bin) % historyBins] = strength;
        // The tempo is taken from the strength smoothed over 30 ms (a bin
        // behind), so that how finely the frames sample the onsets does not
        // change how strongly they repeat.
        smoothed_[static_cast<uint64_t>(bin - 1) % historyBins] = 0.25f * (at(bin - 2) + strength) + 0.5f * at(bin - 1);
        recentPeak_ = strength > recentPeak_ ? strength : recentPeak_ * peakFall;
        ++completed;
    }
    for (int b = 0; b < bandCount; ++b) frameLevels_[b] = levels[b];
    frameMs_ = t;
    if (completed == 0) return;
    headBin_ = newest;
    binsSeen_ += completed;
    scoreSomeLags(completed);
    findBeat(nowMs, lock);
}

double SpectrumBeatTracker::autocorrelation(int lag, double mean, int window) const {
    double sum = 0.0;
    for (int i = 0; i + lag < window; ++i) {
        sum += (smoothedAt(headBin_ - 1 - i) - mean) * (smoothedAt(headBin_ - 1 - i - lag) - mean);
    }
    return sum / (window - lag);
}

void SpectrumBeatTracker::scoreSomeLags(int64_t bins) {
    if (binsSeen_ < tempoBins / 2) return;
    const int window = binsSeen_ < tempoBins ? static_cast<int>(binsSeen_) : tempoBins;
    if (nextLag_ == shortestLag) {
        double sum = 0.0;
        for (int i = 0; i < window; ++i) sum += smoothedAt(headBin_ - 1 - i);
        windowMean_ = sum / window;
        double variance = 0.0;
        for (int i = 0; i < window; ++i) {
            const double d = smoothedAt(headBin_ - 1 - i) - windowMean_;
            variance += d * d;
        }
        windowVariance_ = variance / window;
    }
    const int64_t perBin = (longestScoredLag - shortestLag + binsPerTempo) / binsPerTempo;
    const int64_t count = bins * perBin;
    for (int64_t n = 0; n < count && nextLag_ <= longestScoredLag; ++n, ++nextLag_) {
        lagScores_[nextLag_] = nextLag_ < window ? autocorrelation(nextLag_, windowMean_, window) : 0.0;
    }
    if (nextLag_ > longestScoredLag) {
        nextLag_ = shortestLag;
        chooseTempo();
    }
}

void SpectrumBeatTracker::chooseTempo() {
    // Each lag scores its own correlation and half that of twice its lag
    // (a beat repeats at two beats too), weighed by a broad preference for
    // moderate tempos.
    double best = 0.0;
    int bestLag = 0;
    double scores[longestLag + 1] = {};
    for (int lag = shortestLag; lag <= longestLag; ++lag) {
        const double octaves = std::log2(lag / preferredLag) / priorOctaves;
        const double prior = std::exp(-0.5 * octaves * octaves);
        const double score = (lagScores_[lag] + 0.5 * lagScores_[2 * lag]) * prior;
        scores[lag] = score;
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    periodicity_ = windowVariance_ > 0.0 && bestLag > 0 ? lagScores_[bestLag] / windowVariance_ : 0.0;
    // Nothing that repeats: no tempo.
    if (bestLag == 0 || periodicity_ < leastPeriodicity) {
        periodBins_ = 0.0;
        return;
    }
    // The tempo held unless the new one is clearly better.
    const int held = static_cast<int>(std::floor(periodBins_ + 0.5));
    if (held >= shortestLag && held <= longestLag && scores[held] * tempoHold >= best) bestLag = held;
    // Between the neighbouring lags by a parabola through the three scores.
    double lag = bestLag;
    if (bestLag > shortestLag && bestLag < longestLag) {
        const double a = scores[bestLag - 1], b = scores[bestLag], c = scores[bestLag + 1];
        const double d = a - 2 * b + c;
        if (d < 0) {
            const double shift = 0.5 * (a - c) / d;
            if (shift > -0.5 && shift < 0.5) lag += shift;
        }
    }
    periodBins_ = lag;
}

void SpectrumBeatTracker::findBeat(double nowMs, BeatLock& lock) {
    if (periodBins_ <= 0.0 || recentPeak_ <= 0.0f) return;
    const int phases = static_cast<int>(std::ceil(periodBins_));
    const int64_t reach = static_cast<int64_t>(std::ceil((combBeats - 1) * periodBins_)) + phases + 2;
    if (binsSeen_ < reach) return;
    // The comb at each phase (bins back from the newest), on the strength
    // smoothed over three bins.
    float best = -1.0f, sum = 0.0f;
    int bestPhase = 0;
    float combs[longestLag + 2] = {};
    int32_t hits[longestLag + 2] = {};
    const float strong = static_cast<float>(3.0 * windowMean_);
    for (int phase = 0; phase < phases; ++phase) {
        float comb = 0.0f, weight = 1.0f;
        for (int k = 0; k < combBeats; ++k) {
            const int64_t b = headBin_ - phase - static_cast<int64_t>(std::floor(k * periodBins_ + 0.5));
            const float s = 0.25f * at(b - 1) + 0.5f * at(b) + 0.25f * at(b + 1);
            comb += weight * s;
            weight *= combAgeing;
            if (s > strong) ++hits[phase];
        }
        combs[phase] = comb;
        sum += comb;
        if (comb > best) {
            best = comb;
            bestPhase = phase;
        }
    }
    const float mean = sum / static_cast<float>(phases);
    if (best <= 0.0f) return;
    // The phase that carries on the beats handed on lately is held unless
    // another is clearly better: one strong off-beat does not move it.
    const double sinceLatest = static_cast<double>(headBin_) + 0.5 - lastEmittedMs_ / binMs;
    if (sinceLatest < holdBeats * periodBins_) {
        const int held = static_cast<int>(std::floor(std::fmod(sinceLatest, periodBins_) + 0.5));
        int heldBest = -1;
        for (int d = -2; d <= 2; ++d) {
            const int q = ((held + d) % phases + phases) % phases;
            if (heldBest < 0 || combs[q] > combs[heldBest]) heldBest = q;
        }
        if (combs[heldBest] * phaseHold >= best) {
            bestPhase = heldBest;
            best = combs[heldBest];
        }
    }
    const float contrast = (best - mean) / best;
    contrast_ = contrast;
    // One loud onset does not make a beat: most of the comb's beats must
    // have one.
    if (contrast < leastContrast || hits[bestPhase] < combBeats / 2 + 1) return;
    // The beat's bin, refined between its neighbours.
    double phase = bestPhase;
    if (bestPhase > 0 && bestPhase < phases - 1) {
        const double a = combs[bestPhase - 1], b = combs[bestPhase], c = combs[bestPhase + 1];
        const double d = a - 2 * b + c;
        if (d < 0) {
            const double shift = 0.5 * (a - c) / d;
            if (shift > -0.5 && shift < 0.5) phase += shift;
        }
    }
    const double beatMs = (static_cast<double>(headBin_) - phase + 0.5) * binMs;
    if (nowMs - beatMs < settleMs) return;
    if (beatMs < lastEmittedMs_ + 0.5 * periodBins_ * binMs) return;
    lastEmittedMs_ = beatMs;
    // The confidence grows with the contrast and with how strongly the
    // onsets repeat; barely repeating beats (a breakdown's pads) come with
    // so little that they cannot set the lock's tempo.
    double repeats = (periodicity_ - leastPeriodicity) / (clearPeriodicity - leastPeriodicity);
    if (repeats > 1.0) repeats = 1.0;
    const float confidence = static_cast<float>((contrast - leastContrast) / (1.0f - leastContrast) * repeats);
    lock.submitOwnBeat(beatMs, confidence, nowMs);
}

}  // namespace qx
