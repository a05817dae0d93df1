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

constexpr int32_t framesPerTempo = 15;  // the tempo's lags are spread over this many frames
constexpr int longestScoredLag = 2 * SpectrumBeatTracker::longestLag;
// The tempo found is held unless another scores this much better.
constexpr double tempoHold = 1.4;
// Preferred tempo of the prior (in bins: 120 beats a minute) and its width
// in octaves.
constexpr double preferredLag = 50.0;
constexpr double priorOctaves = 1.0;
// The comb's weight per beat further back.
constexpr float combAgeing = 0.8f;
// A beat is handed on once this much time has passed since it (the onset
// has then risen fully), and only if the comb stands out from its average
// by this share.
constexpr double settleMs = 40.0;
constexpr float leastContrast = 0.45f;
// The tempo's autocorrelation must reach this share of the variance of the
// onset strength: noise does not.
constexpr double leastPeriodicity = 0.15;
constexpr double clearPeriodicity = 0.5;
// Onset strengths below this share of the recent peak count as silence.
constexpr float peakFall = 0.9995f;
// The spectrum's window ends at the moment heard; its onsets sit this much
// earlier on average.
constexpr double onsetLeadMs = 10.0;

}  // namespace

SpectrumBeatTracker::SpectrumBeatTracker() { restart(); }

void SpectrumBeatTracker::restart() {
    for (float& b : previousBands_) b = 0.0f;
    haveBands_ = false;
    for (float& h : history_) h = 0.0f;
    headBin_ = -1;
    binsSeen_ = 0;
    periodBins_ = 0.0;
    lastEmittedMs_ = -1e300;
    recentPeak_ = 0.0f;
    for (double& s : lagScores_) s = 0.0;
    nextLag_ = shortestLag;
}

float SpectrumBeatTracker::onsetStrength(const unsigned char* spectrum) {
    float strength = 0.0f;
    for (int b = 0; b < bandCount; ++b) {
        int32_t sum = 0;
        for (int k = bandEdges[b]; k < bandEdges[b + 1]; ++k) sum += spectrum[k];
        const float level = std::log1p(static_cast<float>(sum) / static_cast<float>(bandEdges[b + 1] - bandEdges[b]));
        if (haveBands_ && level > previousBands_[b]) strength += bandWeights[b] * (level - previousBands_[b]);
        previousBands_[b] = level;
    }
    haveBands_ = true;
    return strength;
}

void SpectrumBeatTracker::observe(const unsigned char* spectrum, double nowMs, BeatLock& lock) {
    if (spectrum == nullptr || !std::isfinite(nowMs)) return;
    const float strength = onsetStrength(spectrum);
    const int64_t bin = static_cast<int64_t>(std::floor((nowMs - onsetLeadMs) / binMs));
    if (headBin_ >= 0 && (bin < headBin_ - 100 || bin > headBin_ + historyBins)) {
        // The clock was set back or stood still for ten seconds: start over.
        const float keep[bandCount] = {previousBands_[0], previousBands_[1], previousBands_[2], previousBands_[3]};
        restart();
        for (int b = 0; b < bandCount; ++b) previousBands_[b] = keep[b];
        haveBands_ = true;
    }
    if (headBin_ < 0) {
        headBin_ = bin;
        history_[static_cast<uint64_t>(bin) % historyBins] = strength;
        binsSeen_ = 1;
    } else if (bin <= headBin_) {
        float& newest = history_[static_cast<uint64_t>(headBin_) % historyBins];
        if (strength > newest) newest = strength;
    } else {
        // The strength holds over the bins since the previous frame.
        for (int64_t b = headBin_ + 1; b <= bin; ++b) history_[static_cast<uint64_t>(b) % historyBins] = strength;
        binsSeen_ += bin - headBin_;
        headBin_ = bin;
    }
    recentPeak_ = strength > recentPeak_ ? strength : recentPeak_ * peakFall;

    scoreSomeLags();
    findBeat(nowMs, lock);
}

double SpectrumBeatTracker::autocorrelation(int lag, double mean, int window) const {
    double sum = 0.0;
    for (int i = 0; i + lag < window; ++i) {
        sum += (at(headBin_ - i) - mean) * (at(headBin_ - i - lag) - mean);
    }
    return sum / (window - lag);
}

void SpectrumBeatTracker::scoreSomeLags() {
    if (binsSeen_ < tempoBins / 2) return;
    const int window = binsSeen_ < tempoBins ? static_cast<int>(binsSeen_) : tempoBins;
    if (nextLag_ == shortestLag) {
        double sum = 0.0;
        for (int i = 0; i < window; ++i) sum += at(headBin_ - i);
        windowMean_ = sum / window;
        double variance = 0.0;
        for (int i = 0; i < window; ++i) variance += (at(headBin_ - i) - windowMean_) * (at(headBin_ - i) - windowMean_);
        windowVariance_ = variance / window;
    }
    const int perFrame = (longestScoredLag - shortestLag + framesPerTempo) / framesPerTempo;
    for (int n = 0; n < perFrame && nextLag_ <= longestScoredLag; ++n, ++nextLag_) {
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
