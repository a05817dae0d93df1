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

// The strength less its local mean (over `half` steps either side), floored
// at zero, over its spread; empty when it is flat.
std::vector<double> aboveLocalMean(const std::vector<float>& x, size_t half) {
    const size_t n = x.size();
    std::vector<double> o(n);
    double sum = 0.0;
    size_t lo = 0, hi = 0;
    for (size_t i = 0; i < n; ++i) {
        while (hi < n && hi <= i + half) sum += x[hi++];
        while (lo + half < i) sum -= x[lo++];
        o[i] = std::max(0.0, x[i] - sum / static_cast<double>(hi - lo));
    }
    double sq = 0.0;
    for (double v : o) sq += v * v;
    const double spread = std::sqrt(sq / static_cast<double>(std::max<size_t>(n, 1)));
    if (!(spread > 0.0)) return {};
    for (double& v : o) v /= spread;
    return o;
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

double OnsetStrength::stepOf(double frame) const { return (frame - first + 0.4 * window) / hop - 1.0; }

void OnsetStrength::feed(const float* stereo, int64_t frames) {
    if (vocoder == nullptr) return;
    smpl_t* data = vectorOf(input)->data;
    // Bins up to about 11 kHz.
    const size_t bins = std::min(previous.size(), static_cast<size_t>(previous.size() * 11025.0 / (rate / 2.0)) + 1);
    // The bins from 40 to 120 Hz, where a kick drum's body is (43 and 86 Hz at 44.1 kHz).
    const size_t lowFrom = std::max<size_t>(1, static_cast<size_t>(std::ceil(40.0 * window / rate)));
    const size_t lowTo = std::max(lowFrom, static_cast<size_t>(120.0 * window / rate));
    // The bins from 2 to 5 kHz, where the beater's click is.
    const size_t clickFrom = std::min(bins, static_cast<size_t>(std::ceil(2000.0 * window / rate)));
    const size_t clickTo = std::min(bins, static_cast<size_t>(5000.0 * window / rate));
    for (int64_t i = 0; i < frames; ++i) {
        data[filled++] = 0.5f * (stereo[i * 2] + stereo[i * 2 + 1]);
        if (filled < hop) continue;
        filled = 0;
        aubio_pvoc_do(vocoderOf(vocoder), vectorOf(input), spectrumOf(spectrum));
        const smpl_t* norm = spectrumOf(spectrum)->norm;
        double rise = 0.0, low = 0.0, click = 0.0;
        for (size_t k = 0; k < bins; ++k) {
            const float magnitude = std::isfinite(norm[k]) ? norm[k] : 0.0f;
            const float level = std::log1p(1000.0f * magnitude);
            rise += std::max(0.0f, level - previous[k]);
            previous[k] = level;
            if (k >= lowFrom && k <= lowTo) low += static_cast<double>(magnitude) * magnitude;
            if (k >= clickFrom && k <= clickTo) click += static_cast<double>(magnitude) * magnitude;
        }
        strength.push_back(static_cast<float>(rise));
        // A kick is a burst of energy in the band, which a bass note's
        // partials rising bin by bin show less.
        const double lowLevel = std::log1p(1e4 * low);
        lowStrength.push_back(static_cast<float>(std::max(0.0, lowLevel - previousLow)));
        previousLow = lowLevel;
        const double clickLevel = std::log1p(1e4 * click);
        clickStrength.push_back(static_cast<float>(std::max(0.0, clickLevel - previousClick)));
        previousClick = clickLevel;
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
    const std::vector<double> o = aboveLocalMean(onset, static_cast<size_t>(period / 2.0));
    if (o.empty()) return beats;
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

namespace {

// A run of beats at steady intervals: beats [first, last].
struct Run {
    size_t first, last;
    int quarter;  // where on its group's count its beats are, in quarters of a beat
};

// The slope of the line through beats [from, to] (time against index).
double slopeOf(const std::vector<double>& beats, size_t from, size_t to) {
    const double count = static_cast<double>(to - from + 1);
    double sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
    for (size_t k = from; k <= to; ++k) {
        const double x = static_cast<double>(k - from);
        sk += x;
        st += beats[k];
        skk += x * x;
        skt += x * beats[k];
    }
    const double det = count * skk - sk * sk;
    return det > 0.0 ? (count * skt - sk * st) / det : 0.0;
}

// Sums for a t statistic of differences.
struct Evidence {
    double sum = 0.0, squares = 0.0;
    int count = 0;
    void add(double d) {
        sum += d;
        squares += d * d;
        ++count;
    }
    double t() const {
        if (count < 2) return 0.0;
        const double mean = sum / count, variance = squares / count - mean * mean;
        return variance > 0.0 ? mean / std::sqrt(variance / count) : 0.0;
    }
};

}  // namespace

std::vector<double> onOnePhase(const std::vector<double>& beats, const std::vector<float>& onset,
                               const std::vector<float>& low, double stepsPerSecond, std::vector<PhaseGroup>* groups) {
    // Runs: at least this many intervals, each within this share of the
    // usual one around it.
    constexpr size_t shortestRun = 3;
    constexpr double steady = 0.08;
    // Runs link when the next one starts within this share of a beat of the
    // count or of its other half (or, for beats placed at half time, within
    // half that of a quarter), at most this many beats on.
    constexpr double linkTolerance = 0.15;
    constexpr double longestLink = 32.0;
    // Beats slower than this may be at half time: the kicks may then be on
    // the quarters of their count.
    constexpr double slowestFull = 110.0;
    // The kicks decide where their t statistic is at least this (and at
    // half time, where they do not, all the onsets where theirs is at least
    // clearOnsets), over at least this many beats.
    constexpr double clearKicks = 2.0;
    constexpr double clearOnsets = 3.0;
    constexpr int fewestDeciding = 16;
    if (groups != nullptr) groups->clear();
    const size_t n = beats.size();
    if (n < 2 * (shortestRun + 1) || onset.size() != low.size() || onset.empty()) return beats;
    std::vector<double> gaps(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) gaps[i] = beats[i + 1] - beats[i];
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double period = sorted[sorted.size() / 2];
    if (!(period >= 2.0)) return beats;
    const bool quarters = period > stepsPerSecond * 60.0 / slowestFull;
    const std::vector<double> kicks = aboveLocalMean(low, static_cast<size_t>(period / 2.0));
    const std::vector<double> whole = aboveLocalMean(onset, static_cast<size_t>(period / 2.0));
    if (kicks.empty() || whole.empty()) return beats;
    const long reach = std::max(1L, std::lround(0.03 * stepsPerSecond));
    auto peak = [reach](const std::vector<double>& v, double at) { return largestNear(v, at, reach); };

    std::vector<Run> runs;
    {
        size_t from = 0;
        for (size_t i = 0; i + 1 < n; ++i) {
            const size_t lo = i >= 8 ? i - 8 : 0, hi = std::min(gaps.size(), i + 9);
            std::vector<double> near(gaps.begin() + static_cast<std::ptrdiff_t>(lo), gaps.begin() + static_cast<std::ptrdiff_t>(hi));
            std::nth_element(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(near.size() / 2), near.end());
            const double usual = near[near.size() / 2];
            if (std::fabs(gaps[i] / usual - 1.0) < steady) continue;
            if (i - from >= shortestRun) runs.push_back(Run{from, i, 0});
            from = i + 1;
        }
        if (n - 1 - from >= shortestRun) runs.push_back(Run{from, n - 1, 0});
    }
    if (runs.empty()) return beats;

    // The line through a run's last (or first) 16 beats: its slope, and
    // where it puts the run's last (first) beat.
    constexpr size_t fitted = 16;
    auto line = [&beats](size_t from, size_t to, size_t at, double* where) {
        const double slope = slopeOf(beats, from, to);
        double mean = 0.0;
        for (size_t k = from; k <= to; ++k) mean += beats[k] - slope * static_cast<double>(k);
        mean /= static_cast<double>(to - from + 1);
        if (where != nullptr) *where = mean + slope * static_cast<double>(at);
        return slope;
    };
    auto endSlope = [&line](const Run& r, double* where = nullptr) {
        return line(r.last >= r.first + fitted ? r.last - fitted : r.first, r.last, r.last, where);
    };
    auto startSlope = [&line](const Run& r, double* where = nullptr) {
        return line(r.first, std::min(r.last, r.first + fitted), r.first, where);
    };
    // Groups of linked runs, [groupStart[g], groupStart[g + 1]) of the runs;
    // a run's quarter says where on the group's count (in quarters of a beat) its beats are.
    std::vector<size_t> groupStart = {0};
    for (size_t k = 1; k < runs.size(); ++k) {
        double end = 0.0, start = 0.0;
        const double before = endSlope(runs[k - 1], &end), after = startSlope(runs[k], &start);
        const double slope = 0.5 * (before + after);
        bool linked = slope > 0.0 && std::fabs(before - after) < steady * slope;
        if (linked) {
            const double on = (start - end) / slope;
            const double halves = std::round(2.0 * on), quarter = std::round(4.0 * on);
            if (on > longestLink) {
                linked = false;
            } else if (std::fabs(on - 0.5 * halves) < linkTolerance) {
                runs[k].quarter = ((runs[k - 1].quarter + 2 * static_cast<int>(halves)) % 4 + 4) % 4;
            } else if (quarters && std::fabs(on - 0.25 * quarter) < 0.5 * linkTolerance) {
                runs[k].quarter = ((runs[k - 1].quarter + static_cast<int>(quarter)) % 4 + 4) % 4;
            } else {
                linked = false;
            }
        }
        if (!linked) groupStart.push_back(k);
    }
    groupStart.push_back(runs.size());

    // Where on the count a beat of a run would be for the beats to be on
    // quarter `on`.
    auto moved = [&beats](const Run& r, size_t j, int on) {
        const double part = 0.25 * static_cast<double>((on - r.quarter + 4) % 4);
        const double interval = j < r.last ? beats[j + 1] - beats[j] : beats[j] - beats[j - 1];
        return beats[j] + part * interval;
    };
    std::vector<double> out;
    auto append = [&out, period](double b) {
        if (out.empty() || b > out.back() + 0.25 * period) out.push_back(b);
    };
    size_t copied = 0;  // beats before this one are handled
    for (size_t g = 0; g + 1 < groupStart.size(); ++g) {
        const size_t r0 = groupStart[g], r1 = groupStart[g + 1];
        // The kicks on one quarter of the count against another, beat by beat.
        auto evidence = [&](int on, int against, const std::vector<double>& v) {
            Evidence e;
            for (size_t k = r0; k < r1; ++k) {
                for (size_t j = runs[k].first; j < runs[k].last; ++j) {
                    e.add(peak(v, moved(runs[k], j, on)) - peak(v, moved(runs[k], j, against)));
                }
            }
            return e;
        };
        bool oddRuns = false;
        for (size_t k = r0; k < r1; ++k) oddRuns = oddRuns || runs[k].quarter % 2 != 0;
        // At half time, first which half of the beat (quarters 1 and 3 against
        // 0 and 2), then which beat.
        int sub = 0;
        bool subClear = false;
        if (quarters) {
            // The kicks where they say clearly, else all the onsets where
            // they say more clearly still (the beats and their off-beats
            // against the quarters between).
            auto odd = [&](const std::vector<double>& v) {
                Evidence e;
                for (size_t k = r0; k < r1; ++k) {
                    const Run& r = runs[k];
                    for (size_t j = r.first; j < r.last; ++j) {
                        e.add(peak(v, moved(r, j, 1)) + peak(v, moved(r, j, 3)) - peak(v, moved(r, j, 0)) - peak(v, moved(r, j, 2)));
                    }
                }
                return e;
            };
            const Evidence fromKicks = odd(kicks), fromAll = odd(whole);
            if (std::fabs(fromKicks.t()) >= clearKicks && fromKicks.count >= fewestDeciding) {
                subClear = true;
                sub = fromKicks.t() > 0.0 ? 1 : 0;
            } else if (std::fabs(fromAll.t()) >= clearOnsets && fromAll.count >= fewestDeciding) {
                subClear = true;
                sub = fromAll.t() > 0.0 ? 1 : 0;
            }
        }
        const Evidence half = evidence(sub, sub + 2, kicks);
        const int on = half.t() >= 0.0 ? sub : sub + 2;
        const bool clear = subClear || (!oddRuns && std::fabs(half.t()) >= clearKicks && half.count >= fewestDeciding);
        if (groups != nullptr) {
            groups->push_back(PhaseGroup{runs[r0].first, runs[r1 - 1].last, std::fabs(half.t()),
                                         evidence(on, on ^ 2, whole).t(), false, clear});
        }
        // The loose beats before the group stay as they are, and so does
        // the group where the kicks do not say clearly.
        for (; copied < runs[r0].first; ++copied) append(beats[copied]);
        if (!clear) {
            for (; copied <= runs[r1 - 1].last; ++copied) append(beats[copied]);
            continue;
        }
        for (size_t k = r0; k < r1; ++k) {
            const Run& r = runs[k];
            if (groups != nullptr && r.quarter != on) groups->back().shifted = true;
            const double first = moved(r, r.first, on);
            if (k > r0) {
                // The slide between two runs: beats at the group's period.
                const double slope = 0.5 * (endSlope(runs[k - 1]) + startSlope(r));
                const double from = out.back();
                const long steps = std::lround((first - from) / slope);
                for (long s = 1; s < steps; ++s) append(from + (first - from) * static_cast<double>(s) / static_cast<double>(steps));
            } else if (r.quarter != on && first - (beats[r.first + 1] - beats[r.first]) >= 0.0) {
                append(first - (beats[r.first + 1] - beats[r.first]));
            }
            for (size_t j = r.first; j <= r.last; ++j) {
                const double b = moved(r, j, on);
                if (b < static_cast<double>(onset.size())) append(b);
            }
        }
        copied = runs[r1 - 1].last + 1;
    }
    for (; copied < n; ++copied) append(beats[copied]);
    return out;
}

}  // namespace qx
