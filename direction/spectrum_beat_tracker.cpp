#include "direction/spectrum_beat_tracker.h"

#include <cmath>

#include "direction/beat_lock.h"

namespace qx {

SpectrumBeatTracker spectrumBeatTracker;

namespace {

// Bands of channel 0's bins (38.28 Hz each on the Linux program's scale, a
// host's own bins elsewhere): the lowest bin, where a kick's body sits and
// little else rises sharply; the rest of the lows and the low mids, where a
// bass line's and a guitar's notes rise; the kick's and the snare's attack;
// the hi-hats and cymbals. The onset strength, from which the tempo is
// taken, weighs them by bandWeights; bass notes are left out, so that a bass
// line between the kicks does not set the period.
constexpr int bandEdges[] = {1, 2, 24, 100, 288};
constexpr float bandWeights[] = {1.0f, 0.0f, 1.0f, 0.5f};
// Each band's say in the beat's phase (each band's comb against its own
// average, see findBeat): the kick's bin twice the others'.
constexpr float bandVotes[] = {2.0f, 0.0f, 1.0f, 1.0f};

// The tempo's lags are scored a few per 10 ms bin heard, all of them in a
// quarter of a second.
constexpr int binsPerTempo = 25;
constexpr int longestScoredLag = 2 * SpectrumBeatTracker::longestLag;
constexpr int shortestScoredLag = SpectrumBeatTracker::shortestLag / 2;
// Share of each new measurement of the correlations in their average (four
// measurements a second), and the weight of the correlation at half a lag in
// its score.
constexpr double lagAveraging = 0.2;
constexpr double halfWeight = 0.5;
constexpr double sesquiShare = 0.9;
// How far (in bins) from the level's lag the latest measurement's peak is
// looked for.
constexpr int periodSearch = 2;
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
// has then risen fully), only if the comb stands out from its average by
// this share, and only if half the comb's beats have an onset this many
// times the average strength (dense rock and metal have onsets everywhere,
// so the beat's own stand out less) and this share of the recent peak (a
// breakdown's pads, swelling between the kicks heard before, are no beats).
constexpr double settleMs = 40.0;
constexpr float leastContrast = 0.45f;
constexpr double hitFactor = 1.5;
constexpr int32_t leastHits = SpectrumBeatTracker::combBeats / 2;
constexpr float peakShare = 0.1f;
// The tempo's autocorrelation must reach this share of the variance of the
// onset strength: noise does not.
constexpr double leastPeriodicity = 0.15;
constexpr double clearPeriodicity = 0.5;
// The confidence's share for how strongly the onsets repeat counts from this
// periodicity, below the least for a tempo: dense rock and metal repeat at
// 0.15 to 0.25 of their variance, and their clear beats must still carry
// enough confidence to set the lock's tempo.
constexpr double repeatsFrom = 0.05;
// The recent peak of the onset strength falls by this share per bin.
constexpr float peakFall = 0.9997f;
// The spectrum's window ends at the moment heard; its onsets sit this much
// earlier on average.
constexpr double onsetLeadMs = 10.0;
// The kicks' band: bins 1 and 2 (38-115 Hz), a kick drum's body. Its level
// is the log of their energy (bytes squared over this scale).
constexpr int lowFrom = 1;
constexpr int lowTo = 2;
constexpr float lowScale = 16.0f;
// The kicks' tally: a rise is looked for within this many bins of a beat;
// each difference's weight halves in this time (ms); the beats handed on
// move by half a beat where the tally's t statistic says the other half by
// at least this much, over at least this weight of beats, on this many
// beats in a row (the tally of a song's riff swings for a while without
// meaning a thing). A tempo that moves by more than this share at once
// (another level of the beat) starts the tally over.
constexpr int lowReach = 3;
constexpr double tallyHalfLifeMs = 20000.0;
constexpr double clearKicks = 3.0;
constexpr double fewestTallied = 16.0;
constexpr int32_t persistingBeats = 8;
constexpr double tallyTempoShare = 0.15;
// A clock set back by more than this starts the tracker over.
constexpr double restartBackMs = 1000.0;

}  // namespace

SpectrumBeatTracker::SpectrumBeatTracker() { restart(); }

void SpectrumBeatTracker::restart() {
    haveFrame_ = false;
    frameMs_ = 0.0;
    for (float& h : history_) h = 0.0f;
    for (float& h : smoothed_) h = 0.0f;
    for (auto& band : bandHistory_) {
        for (float& h : band) h = 0.0f;
    }
    headBin_ = -1;
    binsSeen_ = 0;
    periodBins_ = 0.0;
    weakTempo_ = false;
    lastFoundMs_ = -1e300;
    lastHandedMs_ = -1e300;
    for (float& h : lowHistory_) h = 0.0f;
    frameLow_ = gridLow_ = 0.0f;
    tallySum_ = tallySquares_ = tallyWeight_ = 0.0;
    tallyPeriodBins_ = 0.0;
    halfShift_ = false;
    persisting_ = 0;
    recentPeak_ = 0.0f;
    for (double& s : lagScores_) s = 0.0;
    for (double& s : lagAverage_) s = 0.0;
    temposChosen_ = 0;
    nextLag_ = shortestScoredLag;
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
    float energy = 0.0f;
    for (int k = lowFrom; k <= lowTo; ++k) energy += static_cast<float>(spectrum[k]) * static_cast<float>(spectrum[k]);
    const float low = std::log1p(energy / lowScale);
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
        frameLow_ = gridLow_ = low;
        frameMs_ = t;
        headBin_ = static_cast<int64_t>(std::floor(t / binMs)) - 1;
        haveFrame_ = true;
        return;
    }
    if (t <= frameMs_) {
        // No time has passed (or a little was taken back): the levels are the
        // newest, the rise since the grid's last edge is counted later.
        for (int b = 0; b < bandCount; ++b) frameLevels_[b] = levels[b];
        frameLow_ = low;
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
            const float rise = level > gridLevels_[b] ? level - gridLevels_[b] : 0.0f;
            strength += bandWeights[b] * rise;
            bandHistory_[b][static_cast<uint64_t>(bin) % historyBins] = rise;
            gridLevels_[b] = level;
        }
        history_[static_cast<uint64_t>(bin) % historyBins] = strength;
        const float lowLevel = frameLow_ + share * (low - frameLow_);
        lowHistory_[static_cast<uint64_t>(bin) % historyBins] = lowLevel > gridLow_ ? lowLevel - gridLow_ : 0.0f;
        gridLow_ = lowLevel;
        // The tempo is taken from the strength smoothed over 30 ms (a bin
        // behind), so that how finely the frames sample the onsets does not
        // change how strongly they repeat.
        smoothed_[static_cast<uint64_t>(bin - 1) % historyBins] = 0.25f * (at(bin - 2) + strength) + 0.5f * at(bin - 1);
        recentPeak_ = strength > recentPeak_ ? strength : recentPeak_ * peakFall;
        ++completed;
    }
    for (int b = 0; b < bandCount; ++b) frameLevels_[b] = levels[b];
    frameLow_ = low;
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
    if (nextLag_ == shortestScoredLag) {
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
    const int64_t perBin = (longestScoredLag - shortestScoredLag + binsPerTempo) / binsPerTempo;
    const int64_t count = bins * perBin;
    for (int64_t n = 0; n < count && nextLag_ <= longestScoredLag; ++n, ++nextLag_) {
        lagScores_[nextLag_] = nextLag_ < window ? autocorrelation(nextLag_, windowMean_, window) : 0.0;
    }
    if (nextLag_ > longestScoredLag) {
        nextLag_ = shortestScoredLag;
        chooseTempo();
    }
}

void SpectrumBeatTracker::chooseTempo() {
    // The correlations against the variance, averaged over the latest
    // measurements: a song's tempo stands, a ramp's moves within a second.
    for (int lag = shortestScoredLag; lag <= longestScoredLag; ++lag) {
        const double r = windowVariance_ > 0.0 ? lagScores_[lag] / windowVariance_ : 0.0;
        lagAverage_[lag] = temposChosen_ == 0 ? r : lagAverage_[lag] + lagAveraging * (r - lagAverage_[lag]);
    }
    ++temposChosen_;
    // Each lag scores its own correlation, half that of twice its lag (a
    // beat repeats at two beats too) and half that of half its lag (the
    // eighths between the beats): a period of one and a half beats, which
    // lines up with the eighths too, has nothing at its half. A broad
    // preference for moderate tempos weighs the scores.
    auto average = [this](double lag) {
        const int below = static_cast<int>(std::floor(lag));
        const double share = lag - below;
        return (1.0 - share) * lagAverage_[below] + share * lagAverage_[below + 1];
    };
    double best = 0.0;
    int bestLag = 0;
    double scores[longestLag + 2] = {};
    for (int lag = shortestLag; lag <= longestLag; ++lag) {
        const double octaves = std::log2(lag / preferredLag) / priorOctaves;
        const double prior = std::exp(-0.5 * octaves * octaves);
        const double score = (lagAverage_[lag] + 0.5 * lagAverage_[2 * lag] + halfWeight * average(0.5 * lag)) * prior;
        scores[lag] = score;
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    periodicity_ = bestLag > 0 ? lagAverage_[bestLag] : 0.0;
    // Nothing that repeats: no tempo. Where the onsets repeat too weakly to
    // hand beats on (a dense passage, a breakdown), the tempo found before
    // is held for when they come back.
    weakTempo_ = bestLag == 0 || periodicity_ < leastPeriodicity;
    if (bestLag == 0 || (weakTempo_ && periodBins_ <= 0.0)) {
        periodBins_ = 0.0;
        return;
    }
    if (weakTempo_) return;
    // The tempo held unless the new one is clearly better.
    const int held = static_cast<int>(std::floor(periodBins_ + 0.5));
    if (held >= shortestLag && held <= longestLag && scores[held] * tempoHold >= best) bestLag = held;
    // A period of one and a half beats (dense eighths line up with it):
    // where two thirds of it repeat as well, at one and at two of them, as
    // the period does at one and two, the beat is two thirds of it.
    const int third = static_cast<int>(std::floor(2.0 * bestLag / 3.0 + 0.5));
    if (third >= shortestLag &&
        lagAverage_[third] + lagAverage_[2 * third] >= sesquiShare * (lagAverage_[bestLag] + lagAverage_[2 * bestLag])) {
        bestLag = third;
    }
    // The averages choose the beat's level; the period itself is taken from
    // the latest measurement near it (a ramp's tempo has moved on since),
    // between the neighbouring lags by a parabola through three scores.
    auto latest = [this](int lag) {
        return windowVariance_ > 0.0 ? (lagScores_[lag] + 0.5 * lagScores_[2 * lag]) / windowVariance_ : 0.0;
    };
    int nearLag = bestLag;
    for (int d = -periodSearch; d <= periodSearch; ++d) {
        const int l = bestLag + d;
        if (l >= shortestLag && l <= longestLag && latest(l) > latest(nearLag)) nearLag = l;
    }
    double lag = nearLag;
    if (nearLag > shortestLag && nearLag < longestLag) {
        const double a = latest(nearLag - 1), b = latest(nearLag), c = latest(nearLag + 1);
        const double d = a - 2 * b + c;
        if (d < 0) {
            const double shift = 0.5 * (a - c) / d;
            if (shift > -0.5 && shift < 0.5) lag += shift;
        }
    }
    periodBins_ = lag;
}

void SpectrumBeatTracker::findBeat(double nowMs, BeatLock& lock) {
    if (periodBins_ <= 0.0 || weakTempo_ || recentPeak_ <= 0.0f) return;
    const int phases = static_cast<int>(std::ceil(periodBins_));
    const int64_t reach = static_cast<int64_t>(std::ceil((combBeats - 1) * periodBins_)) + phases + 2;
    if (binsSeen_ < reach) return;
    // The comb at each phase (bins back from the newest), in each band on
    // its rises smoothed over three bins. Each band's comb is taken against
    // its average over the phases, so that every band votes for the phases
    // by how clearly its own onsets fall there: the kick's lowest bin, where
    // little else rises, says where the beat is even under louder bass notes
    // or hi-hats between the kicks, and a band whose onsets fall everywhere
    // says little.
    float bandCombs[bandCount][longestLag + 2] = {};
    int32_t hits[longestLag + 2] = {};
    const float strong = std::fmax(static_cast<float>(hitFactor * windowMean_), peakShare * recentPeak_);
    for (int phase = 0; phase < phases; ++phase) {
        float weight = 1.0f;
        for (int k = 0; k < combBeats; ++k) {
            const int64_t b = headBin_ - phase - static_cast<int64_t>(std::floor(k * periodBins_ + 0.5));
            for (int band = 0; band < bandCount; ++band) {
                bandCombs[band][phase] += weight * (0.25f * bandAt(band, b - 1) + 0.5f * bandAt(band, b) + 0.25f * bandAt(band, b + 1));
            }
            const float s = 0.25f * at(b - 1) + 0.5f * at(b) + 0.25f * at(b + 1);
            weight *= combAgeing;
            if (s > strong) ++hits[phase];
        }
    }
    float bandScale[bandCount];
    for (int band = 0; band < bandCount; ++band) {
        float total = 0.0f;
        for (int phase = 0; phase < phases; ++phase) total += bandCombs[band][phase];
        bandScale[band] = total > 0.0f ? bandVotes[band] * static_cast<float>(phases) / total : 0.0f;
    }
    float best = -1.0f, sum = 0.0f;
    int bestPhase = 0;
    float combs[longestLag + 2] = {};
    for (int phase = 0; phase < phases; ++phase) {
        float comb = 0.0f;
        for (int band = 0; band < bandCount; ++band) comb += bandScale[band] * bandCombs[band][phase];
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
    const double sinceLatest = static_cast<double>(headBin_) + 0.5 - lastFoundMs_ / binMs;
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
    // One loud onset does not make a beat: half the comb's beats must have
    // one.
    if (contrast < leastContrast || hits[bestPhase] < leastHits) return;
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
    if (beatMs < lastFoundMs_ + 0.5 * periodBins_ * binMs) return;
    tallyKicks(beatMs);
    lastFoundMs_ = beatMs;
    const double handedMs = halfShift_ ? beatMs - 0.5 * periodMs() : beatMs;
    // The confidence grows with the contrast and with how strongly the
    // onsets repeat; beats that barely stand out (a breakdown's pads) come
    // with so little that they cannot set the lock's tempo.
    double repeats = (periodicity_ - repeatsFrom) / (clearPeriodicity - repeatsFrom);
    if (repeats > 1.0) repeats = 1.0;
    const float confidence = static_cast<float>((contrast - leastContrast) / (1.0f - leastContrast) * repeats);
    if (handedMs <= lastHandedMs_) return;
    lastHandedMs_ = handedMs;
    lock.submitOwnBeat(handedMs, confidence, nowMs, periodMs());
}

float SpectrumBeatTracker::lowPeakNear(double ms) const {
    const int64_t centre = static_cast<int64_t>(std::floor(ms / binMs));
    float best = 0.0f;
    for (int64_t b = centre - lowReach; b <= centre + lowReach; ++b) {
        if (b > headBin_ || b <= headBin_ - historyBins) continue;
        const float v = lowHistory_[static_cast<uint64_t>(b) % historyBins];
        best = v > best ? v : best;
    }
    return best;
}

double SpectrumBeatTracker::kickTally() const {
    if (tallyWeight_ <= 0.0) return 0.0;
    const double mean = tallySum_ / tallyWeight_;
    const double variance = tallySquares_ / tallyWeight_ - mean * mean;
    return variance > 0.0 ? mean / std::sqrt(variance / tallyWeight_) : 0.0;
}

void SpectrumBeatTracker::tallyKicks(double foundMs) {
    // The previous beat found, a beat or more before this one, is heard in
    // full now, and so is the half beat after it: how the kicks' band rose
    // at the beat handed on for it, against half a beat off it.
    const double period = periodMs();
    const double gap = foundMs - lastFoundMs_;
    if (period <= 0.0 || gap > 4.0 * period) return;
    if (tallyPeriodBins_ > 0.0 && std::fabs(periodBins_ / tallyPeriodBins_ - 1.0) > tallyTempoShare) {
        tallySum_ = tallySquares_ = tallyWeight_ = 0.0;
        halfShift_ = false;
        persisting_ = 0;
    }
    tallyPeriodBins_ = periodBins_;
    double d = lowPeakNear(lastFoundMs_) - lowPeakNear(lastFoundMs_ + 0.5 * period);
    if (halfShift_) d = -d;
    const double keep = std::exp2(-gap / tallyHalfLifeMs);
    tallySum_ = keep * tallySum_ + d;
    tallySquares_ = keep * tallySquares_ + d * d;
    tallyWeight_ = keep * tallyWeight_ + 1.0;
    // Where the tally has clearly said the other half for a while, the
    // beats handed on move there, and what was tallied counts for that half
    // now: they come back only where it says so as clearly.
    persisting_ = tallyWeight_ >= fewestTallied && kickTally() <= -clearKicks ? persisting_ + 1 : 0;
    if (persisting_ >= persistingBeats) {
        halfShift_ = !halfShift_;
        tallySum_ = -tallySum_;
        persisting_ = 0;
    }
}

}  // namespace qx
