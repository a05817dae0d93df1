#include "app/beat_grid.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

aubio_pvoc_t* vocoderOf(void* p) { return static_cast<aubio_pvoc_t*>(p); }
fvec_t* vectorOf(void* p) { return static_cast<fvec_t*>(p); }
cvec_t* spectrumOf(void* p) { return static_cast<cvec_t*>(p); }

// The autocorrelation of `x` (its mean taken off) at lags 0..maxLag, over
// values [from, to), divided by the value at lag 0.
std::vector<double> autocorrelation(const std::vector<float>& x, size_t from, size_t to, size_t maxLag) {
    std::vector<double> out(maxLag + 1, 0.0);
    if (to <= from + maxLag + 1) return out;
    double mean = 0.0;
    for (size_t i = from; i < to; ++i) mean += x[i];
    mean /= static_cast<double>(to - from);
    std::vector<double> y(to - from);
    for (size_t i = from; i < to; ++i) y[i - from] = x[i] - mean;
    for (size_t lag = 0; lag <= maxLag; ++lag) {
        double sum = 0.0;
        for (size_t i = lag; i < y.size(); ++i) sum += y[i] * y[i - lag];
        out[lag] = sum;
    }
    if (out[0] > 0.0) {
        const double zero = out[0];
        for (double& v : out) v /= zero;
    }
    return out;
}

// The autocorrelation at a fractional lag: the best within a step of it (the
// beats of played music wander by more than the interpolation would allow).
double at(const std::vector<double>& a, double lag) {
    const long centre = std::lround(lag);
    double best = -1.0;
    for (long l = centre - 1; l <= centre + 1; ++l) {
        if (l >= 0 && static_cast<size_t>(l) < a.size()) best = std::max(best, a[static_cast<size_t>(l)]);
    }
    return best;
}

// How well a period explains the strength's repetitions: the beat's whole
// multiples, where the accents two and four beats apart line up, and its
// half, the subdivision.
double combScore(const std::vector<double>& a, double period) {
    return at(a, period) + at(a, 2.0 * period) + at(a, 3.0 * period) + at(a, 4.0 * period) +
           0.5 * at(a, 0.5 * period);
}

double bestPeriod(const std::vector<double>& a, double shortest, double longest, double* score = nullptr) {
    double best = 0.0, bestScore = -1e9;
    for (double p = shortest; p <= longest; p += 0.25) {
        const double s = combScore(a, p);
        if (s > bestScore) {
            bestScore = s;
            best = p;
        }
    }
    if (score != nullptr) *score = bestScore;
    return best;
}

}  // namespace

OnsetStrength::OnsetStrength(int sampleRate, double firstFrame) : rate(sampleRate), first(firstFrame) {
    // 1024 and 256 at 44.1 kHz (23 ms and 6 ms), scaled with the rate.
    while (hop > 32 && hop * 44100 > 256 * std::max(sampleRate, 1) * 3 / 2) hop /= 2;
    while (hop * 44100 < 256 * sampleRate * 2 / 3) hop *= 2;
    window = hop * 4;
    if (rate < 8000 || rate > 384000) return;
    vocoder = new_aubio_pvoc(static_cast<uint_t>(window), static_cast<uint_t>(hop));
    if (vocoder == nullptr) return;
    input = new_fvec(static_cast<uint_t>(hop));
    spectrum = new_cvec(static_cast<uint_t>(window));
    previous.assign(static_cast<size_t>(window / 2 + 1), 0.0f);
}

OnsetStrength::~OnsetStrength() {
    if (vocoder != nullptr) del_aubio_pvoc(vocoderOf(vocoder));
    if (input != nullptr) del_fvec(vectorOf(input));
    if (spectrum != nullptr) del_cvec(spectrumOf(spectrum));
}

double OnsetStrength::frameOf(double i) const {
    // Value i is the rise into the window that ends with hop i; an onset
    // shows most when it is a little past the window's middle.
    return first + (i + 1.0) * hop - 0.4 * window;
}

void OnsetStrength::feed(const float* stereo, int64_t frames) {
    if (vocoder == nullptr) return;
    smpl_t* data = vectorOf(input)->data;
    // Bins up to about 11 kHz.
    const size_t bins = std::min(previous.size(), static_cast<size_t>(previous.size() * 11025.0 / (rate / 2.0)) + 1);
    for (int64_t i = 0; i < frames; ++i) {
        data[filled++] = 0.5f * (stereo[i * 2] + stereo[i * 2 + 1]);
        if (filled < hop) continue;
        filled = 0;
        aubio_pvoc_do(vocoderOf(vocoder), vectorOf(input), spectrumOf(spectrum));
        const smpl_t* norm = spectrumOf(spectrum)->norm;
        double rise = 0.0;
        for (size_t k = 0; k < bins; ++k) {
            const float level = std::log1p(1000.0f * (std::isfinite(norm[k]) ? norm[k] : 0.0f));
            rise += std::max(0.0f, level - previous[k]);
            previous[k] = level;
        }
        strength.push_back(static_cast<float>(rise));
    }
}

double beatPeriod(const std::vector<float>& onset, double stepsPerSecond) {
    const double shortest = stepsPerSecond * 60.0 / 200.0, longest = stepsPerSecond * 60.0 / 70.0;
    const size_t maxLag = static_cast<size_t>(std::ceil(4.0 * longest)) + 2;
    if (onset.size() < 3 * maxLag) return 0.0;
    const std::vector<double> a = autocorrelation(onset, 0, onset.size(), maxLag);
    const double p = bestPeriod(a, shortest, longest);
    return p;
}

std::vector<double> placeBeats(const std::vector<float>& onset, double period, double stepsPerSecond) {
    std::vector<double> beats;
    const size_t n = onset.size();
    if (!(period >= 2.0) || n < static_cast<size_t>(4.0 * period)) return beats;
    // The strength less its local mean (over about a beat), over its spread.
    std::vector<double> o(n);
    {
        const size_t half = static_cast<size_t>(period / 2.0);
        double sum = 0.0;
        size_t lo = 0, hi = 0;
        for (size_t i = 0; i < n; ++i) {
            while (hi < n && hi <= i + half) sum += onset[hi++];
            while (lo + half < i) sum -= onset[lo++];
            o[i] = std::max(0.0, onset[i] - sum / static_cast<double>(hi - lo));
        }
        double sq = 0.0;
        for (double v : o) sq += v * v;
        const double spread = std::sqrt(sq / static_cast<double>(n));
        if (!(spread > 0.0)) return beats;
        for (double& v : o) v /= spread;
    }
    // The period along the stretch: in windows of eight seconds, the best
    // period within a fifth of the whole stretch's, so that a tempo change is
    // followed at the same metrical level.
    std::vector<double> local(n, period);
    {
        const size_t span = static_cast<size_t>(8.0 * stepsPerSecond), stride = static_cast<size_t>(2.0 * stepsPerSecond);
        const size_t maxLag = static_cast<size_t>(std::ceil(4.0 * 1.25 * period)) + 2;
        std::vector<double> centres, periods, scores;
        if (n > span && span > 3 * maxLag) {
            for (size_t from = 0; from + span <= n; from += stride) {
                const std::vector<double> a = autocorrelation(onset, from, from + span, maxLag);
                centres.push_back(static_cast<double>(from + span / 2));
                double score = 0.0;
                periods.push_back(bestPeriod(a, 0.8 * period, 1.25 * period, &score));
                scores.push_back(score);
            }
            // A window with little rhythm in it (a breakdown) keeps the
            // whole stretch's period.
            std::vector<double> sorted = scores;
            std::sort(sorted.begin(), sorted.end());
            const double usual = sorted[sorted.size() / 2];
            for (size_t w = 0; w < periods.size(); ++w) {
                if (scores[w] < 0.6 * usual) periods[w] = period;
            }
            // A median of five windows, against a window's stray choice.
            std::vector<double> smooth(periods.size());
            for (size_t w = 0; w < periods.size(); ++w) {
                std::vector<double> near;
                for (size_t k = w >= 2 ? w - 2 : 0; k < std::min(periods.size(), w + 3); ++k) near.push_back(periods[k]);
                std::sort(near.begin(), near.end());
                smooth[w] = near[near.size() / 2];
            }
            size_t w = 0;
            for (size_t i = 0; i < n; ++i) {
                while (w + 1 < centres.size() && centres[w + 1] <= static_cast<double>(i)) ++w;
                if (static_cast<double>(i) <= centres.front()) {
                    local[i] = smooth.front();
                } else if (w + 1 >= centres.size()) {
                    local[i] = smooth.back();
                } else {
                    const double f = (static_cast<double>(i) - centres[w]) / (centres[w + 1] - centres[w]);
                    local[i] = smooth[w] + f * (smooth[w + 1] - smooth[w]);
                }
            }
        }
    }
    // Dynamic programming: the best score of a chain of beats ending at i is
    // its strength plus the best of a beat before it, less a penalty for an
    // interval away from the period.
    constexpr double tightness = 100.0;
    std::vector<double> score(n, 0.0);
    std::vector<long> from(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const double p = local[i];
        const long lo = static_cast<long>(i) - static_cast<long>(std::lround(2.0 * p));
        const long hi = static_cast<long>(i) - static_cast<long>(std::lround(0.5 * p));
        double best = 0.0;
        long bestFrom = -1;
        for (long j = std::max(0L, lo); j <= hi; ++j) {
            const double r = std::log(static_cast<double>(static_cast<long>(i) - j) / p);
            const double s = score[static_cast<size_t>(j)] - tightness * r * r;
            if (bestFrom < 0 || s > best) {
                best = s;
                bestFrom = j;
            }
        }
        score[i] = o[i] + (bestFrom >= 0 ? best : 0.0);
        from[i] = bestFrom;
    }
    // The chain ends at the best score within the last beat.
    const size_t tail = static_cast<size_t>(std::lround(local[n - 1]));
    size_t end = n - 1;
    for (size_t i = n > tail ? n - tail : 0; i < n; ++i) {
        if (score[i] > score[end]) end = i;
    }
    for (long i = static_cast<long>(end); i >= 0; i = from[static_cast<size_t>(i)]) {
        // Between the steps: the peak of a parabola through the strength.
        const size_t k = static_cast<size_t>(i);
        double shift = 0.0;
        if (k > 0 && k + 1 < n) {
            const double a = o[k - 1], b = o[k], c = o[k + 1];
            const double d = a - 2.0 * b + c;
            if (d < 0.0) shift = std::max(-0.5, std::min(0.5, 0.5 * (a - c) / d));
        }
        beats.push_back(static_cast<double>(k) + shift);
    }
    std::reverse(beats.begin(), beats.end());
    return beats;
}

}  // namespace qx
