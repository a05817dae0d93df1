#include "app/live_beat_grid.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// An onset strength is replaced when it holds this much; the other one then
// holds the last half of it.
constexpr double onsetLifetimeSeconds = 60.0;
// The first values of an onset strength rise from the silence before its
// stream (its window filling): they are no onsets.
constexpr size_t onsetSettlingSteps = 4;
// The kicks' band, and how much more of its energy a point between the
// placed beats must have for the beats to move there.
constexpr double lowBandHz = 150.0;
constexpr double kicksBetween = 1.25;
// The share of intervals (about a third) whose kick lies elsewhere, off a
// third, a half or two thirds, above which the beats are not moved at all.
constexpr double syncopatedShare = 0.34;
// How much more of it the beats of a grid half a beat off the held one must
// have to be taken at once.
constexpr double kicksOverHeld = 2.0;
// How strongly the onset strength of the last four seconds must repeat at
// the beat's period (its correlation with itself a beat later) for a grid:
// 0.5 to 0.8 on the drum tracks, 0.2 to 0.8 on the real recordings measured,
// under 0.2 on a breakdown of pads, whose chords still give a grid of sorts.
constexpr double leastRepetition = 0.2;
// Weight of a beat on the prediction's line per beat of age, so that the
// line follows a tempo that changes.
constexpr double lineAgeing = 0.85;
// How far the tempo's period may be from the one of the latest grid that
// passed the repetition gate for a grid at that period alone.
constexpr double trustedDrift = 0.025;
// For such a grid, how closely the placed beats must keep one phase (the
// length of their mean on the circle of the beat, 0 .. 1), and how strongly
// the onsets smoothed over 12 ms must repeat at the period: 0.15 to 0.6 on
// the dense recordings measured, 0 over a breakdown of pads.
constexpr double leastConcentration = 0.5;
constexpr double leastSmoothRepetition = 0.15;

// How strongly `onset` repeats at `period` steps (fractional: the best of
// the whole lags next to it): the correlation of the strength with itself
// that many steps later, -1 .. 1.
double repetition(const std::vector<float>& onset, double period) {
    const size_t n = onset.size();
    double mean = 0.0;
    for (float v : onset) mean += v;
    mean /= static_cast<double>(std::max<size_t>(1, n));
    double best = 0.0;
    for (size_t lag = static_cast<size_t>(std::floor(period)); lag <= static_cast<size_t>(std::ceil(period)); ++lag) {
        if (lag == 0 || lag >= n) continue;
        double sxy = 0.0, sxx = 0.0, syy = 0.0;
        for (size_t i = lag; i < n; ++i) {
            const double x = onset[i - lag] - mean, y = onset[i] - mean;
            sxy += x * y;
            sxx += x * x;
            syy += y * y;
        }
        if (sxx > 0.0 && syy > 0.0) best = std::max(best, sxy / std::sqrt(sxx * syy));
    }
    return best;
}

// On a few seconds the tempo's autocorrelation may single out the eighths
// of a slow beat (the kicks and snares and the hi-hats between them). Where
// every other placed beat is much the weaker (under 1 / strongerHalf of the
// others on the whole) and twice the period is still a beat (70 beats a
// minute or faster), the weaker half is dropped and `period` doubled.
constexpr double strongerHalf = 1.25;
void keepStrongerHalf(const std::vector<float>& onset, std::vector<double>& beats, double& period, double steps) {
    if (2.0 * period > steps * 60.0 / 70.0 || beats.size() < 8) return;
    double sum[2] = {0.0, 0.0};
    for (size_t i = 0; i < beats.size(); ++i) sum[i % 2] += largestNear(onset, beats[i], 2);  // the onset at a placed beat
    const size_t strong = sum[0] >= sum[1] ? 0 : 1;
    if (!(sum[strong] >= strongerHalf * sum[1 - strong])) return;
    size_t kept = 0;
    for (size_t i = strong; i < beats.size(); i += 2) beats[kept++] = beats[i];
    beats.resize(kept);
    period *= 2.0;
}

}  // namespace

LiveBeatGrid::LiveBeatGrid(int sampleRate, double firstFrame)
    : rate(sampleRate), first(firstFrame), heard(firstFrame), analysedAt(firstFrame) {
    onsets[0] = std::make_unique<OnsetStrength>(rate, firstFrame);
    lowCoefficient = 1.0 - std::exp(-2.0 * M_PI * lowBandHz / std::max(rate, 1));
    // One value per step of the onset strength.
    lowHop = std::max(1, static_cast<int>(std::lround(rate / onsets[0]->stepsPerSecond())));
    lowStart = firstFrame;
}

LiveBeatGrid::~LiveBeatGrid() = default;

void LiveBeatGrid::renew() {
    const double lifetime = onsetLifetimeSeconds * rate;
    // The second instance starts half a lifetime after the first; from then
    // on each starts afresh when it has lived a whole one.
    if (!onsets[1] && heard - first >= 0.5 * lifetime) onsets[1] = std::make_unique<OnsetStrength>(rate, heard);
    for (std::unique_ptr<OnsetStrength>& o : onsets) {
        if (o && static_cast<double>(o->values().size()) >= lifetime / rate * o->stepsPerSecond()) {
            o = std::make_unique<OnsetStrength>(rate, heard);
        }
    }
}

const OnsetStrength& LiveBeatGrid::elder() const {
    if (onsets[1] && onsets[1]->values().size() > onsets[0]->values().size()) return *onsets[1];
    return *onsets[0];
}

void LiveBeatGrid::feed(const float* stereo, int64_t frames) {
    if (frames <= 0) return;
    for (std::unique_ptr<OnsetStrength>& o : onsets) {
        if (o) o->feed(stereo, frames);
    }
    for (int64_t i = 0; i < frames; ++i) {
        const double x = 0.5 * (static_cast<double>(stereo[i * 2]) + stereo[i * 2 + 1]);
        low1 += lowCoefficient * (x - low1);
        low2 += lowCoefficient * (low1 - low2);
        lowSum += low2 * low2;
        if (++lowFilled < lowHop) continue;
        lowEnergy.push_back(static_cast<float>(std::max(0.0, lowSum - lowPrevious)));
        lowPrevious = lowSum;
        lowSum = 0.0;
        lowFilled = 0;
    }
    // Kept: a window and a half; dropped a half window at a time.
    const size_t keep = static_cast<size_t>(windowSeconds * rate / lowHop);
    if (lowEnergy.size() > keep + keep / 2) {
        const size_t drop = lowEnergy.size() - keep;
        lowEnergy.erase(lowEnergy.begin(), lowEnergy.begin() + static_cast<std::ptrdiff_t>(drop));
        lowStart += static_cast<double>(drop) * lowHop;
    }
    if (!std::isfinite(low2)) low1 = low2 = lowSum = lowPrevious = 0.0;
    heard += static_cast<double>(frames);
    renew();
}

void LiveBeatGrid::feedSilence(int64_t frames) {
    constexpr int64_t chunk = 4096;
    if (silence.empty()) silence.assign(static_cast<size_t>(chunk) * 2, 0.0f);
    for (; frames > 0; frames -= chunk) feed(silence.data(), std::min(frames, chunk));
}

double LiveBeatGrid::lowEnergyNear(double frame) const {
    // The most within 12 ms before and 24 ms after.
    const long lo = static_cast<long>(std::floor((frame - 0.012 * rate - lowStart) / lowHop));
    const long hi = static_cast<long>(std::ceil((frame + 0.024 * rate - lowStart) / lowHop));
    double best = 0.0;
    for (long i = std::max(0L, lo); i <= hi && static_cast<size_t>(i) < lowEnergy.size(); ++i) {
        best = std::max(best, static_cast<double>(lowEnergy[static_cast<size_t>(i)]));
    }
    return best;
}

void LiveBeatGrid::holdTheKicks(const OnsetStrength& onset, size_t from, const std::vector<float>& recent,
                                std::vector<double>& beats) const {
    if (beats.size() < 4) return;
    // The rise of the low band's energy at 24 points of the beat; the beats
    // move to the strongest of the points near a third, a half or two thirds
    // of the way when it holds much more than they do.
    constexpr int points = 24;
    // Only to a third, a half or two thirds of the way: the place of a kick
    // of a straight or a swung beat (a kick on the and of 3 of a slower
    // count is no beat).
    auto simplePlace = [](int j) {
        const int third = points / 3, half = points / 2;
        return std::abs(j - third) <= 1 || std::abs(j - half) <= 1 || std::abs(j - 2 * third) <= 1;
    };
    double sum[points] = {};
    // Intervals whose strongest rise (well above the beat's own, and not
    // next to the beat, which is the beat's own kick) lies elsewhere.
    size_t elsewhere = 0;
    for (size_t i = 0; i + 1 < beats.size(); ++i) {
        const double at = onset.frameOf(static_cast<double>(from) + beats[i]);
        const double interval = onset.frameOf(static_cast<double>(from) + beats[i + 1]) - at;
        double atBeat = 0.0, most = 0.0;
        int top = 1;
        for (int j = 0; j < points; ++j) {
            const double e = lowEnergyNear(at + interval * j / points);
            sum[j] += e;
            if (j == 0) atBeat = e;
            else if (e > most) most = e, top = j;
        }
        const bool nearBeat = top <= 2 || top >= points - 2;
        if (!simplePlace(top) && !nearBeat && most >= kicksBetween * atBeat) ++elsewhere;
    }
    int best = points / 2;
    for (int j = points / 4; j <= points * 3 / 4; ++j) {
        if (simplePlace(j) && sum[j] > sum[best]) best = j;
    }
    if (!(sum[best] >= kicksBetween * sum[0])) return;
    // Where a third of the intervals or more have their kick elsewhere (a
    // syncopated kick, three quarters of the way along: a two-step), the
    // sum's best point is the bass swelling after the kicks, no note: the
    // beats stay where they were placed.
    if (static_cast<double>(elsewhere) >= syncopatedShare * static_cast<double>(beats.size() - 1)) return;
    // Each moved beat then goes to the strongest onset within a 24th of a
    // beat and a step, the kick's own.
    const double shift = static_cast<double>(best) / points;
    for (size_t i = 0; i + 1 < beats.size(); ++i) {
        const double moved = beats[i] + shift * (beats[i + 1] - beats[i]);
        const long reach = std::lround((beats[i + 1] - beats[i]) / points) + 1;
        const long centre = std::lround(moved);
        long at = -1;
        for (long k = std::max(0L, centre - reach); k <= centre + reach && static_cast<size_t>(k) < recent.size(); ++k) {
            if (at < 0 || recent[static_cast<size_t>(k)] > recent[static_cast<size_t>(at)]) at = k;
        }
        beats[i] = at >= 0 ? static_cast<double>(at) : moved;
    }
    beats.pop_back();
}

bool LiveBeatGrid::analyse() {
    if (heard - analysedAt < stepSeconds * rate) return false;
    analysedAt = heard;
    ahead.clear();
    double slope = 0.0, offset = 0.0;
    const bool found = estimate(slope, offset);
    if (found) hold(slope, offset);
    // The same grid as the analysis before: within 4 % of its period and a
    // tenth of a beat of its phase.
    bool agrees = found && previousPeriod > 0.0 && std::fabs(slope / previousPeriod - 1.0) <= 0.04;
    if (agrees) {
        const double beats = (offset - previousBeat) / slope;
        agrees = std::fabs(beats - std::round(beats)) <= 0.1;
    }
    agreeing = agrees ? agreeing + 1 : 0;
    previousPeriod = found ? slope : 0.0;
    previousBeat = offset;
    if (!found || agreeing + 1 < agreementNeeded) return true;
    if (lineGrid) {
        if (!(std::fabs(tempoPeriod / trustedPeriod - 1.0) <= trustedDrift)) steadyFor = 0;
        trustedPeriod = tempoPeriod;
    }
    offset = onTheKicks(slope, offset);
    const double earliest = heard - 0.5 * rate, latest = heard + aheadSeconds * rate;
    for (double k = std::ceil((earliest - offset) / slope); offset + k * slope <= latest; k += 1.0) {
        ahead.push_back(HeardBeat{offset + k * slope, predictedConfidence});
    }
    return true;
}

double LiveBeatGrid::lowRiseAfter(const OnsetStrength& onset, double frame) const {
    // The beat's onset: the strongest within 30 ms; then the most the low
    // band rises within 30 ms after it (a kick's body sounds a little after
    // its beater).
    const std::vector<float>& all = onset.values();
    const std::vector<float>& low = onset.lowValues();
    const long from = std::lround(onset.stepOf(frame - 0.03 * rate)), to = std::lround(onset.stepOf(frame + 0.03 * rate));
    long at = -1;
    for (long i = std::max(0L, from); i <= to && static_cast<size_t>(i) < all.size(); ++i) {
        if (at < 0 || all[static_cast<size_t>(i)] > all[static_cast<size_t>(at)]) at = i;
    }
    if (at < 0) return 0.0;
    const long end = std::lround(onset.stepOf(onset.frameOf(static_cast<double>(at)) + 0.03 * rate));
    double best = 0.0;
    for (long i = at; i <= end && static_cast<size_t>(i) < low.size(); ++i) best = std::max(best, static_cast<double>(low[static_cast<size_t>(i)]));
    return best;
}

double LiveBeatGrid::onTheKicks(double period, double beat) {
    auto restart = [&] {
        kickPeriod = period;
        kickBeat = beat;
        kickSum = kickSquares = 0.0;
        kickCount = 0;
        kickCounted = heard - lineSeconds * rate;
        kicksOnTheAnd = false;
        kicksAgainst = 0;
        kickSeen = heard;
    };
    double level = 0.0;
    for (double scale : {1.0, 2.0, 0.5}) {
        if (kickPeriod > 0.0 && std::fabs(period / (scale * kickPeriod) - 1.0) <= 0.04) level = scale;
    }
    // Counted anew for another tempo; on the faster of two levels the grid
    // flips between (on the slower one the "and" is a beat), as long as that
    // is a beat (200 a minute or slower); and after a long while without a
    // grid on it (carried on at its period over a long break, its phase may
    // have drifted by a quarter of a beat).
    if (level == 0.0 || (level == 0.5 && period >= 0.3 * rate) || heard - kickSeen > kicksCarriedSeconds * rate) {
        restart();
        return beat;
    }
    // Where the grid's beats are on the counted grid's (in its beats).
    const double apart = (beat - kickBeat) / kickPeriod;
    const double phase = apart - std::floor(apart);
    const bool onBeat = phase <= 0.15 || phase >= 0.85, onAnd = std::fabs(phase - 0.5) <= 0.15;
    if (level == 0.5 || !(onBeat || onAnd)) return beat;  // twice as fast, or a quarter off: no say
    // The counted grid follows the grid's beats (and its tempo).
    kickBeat = onBeat ? beat : beat - 0.5 * kickPeriod;
    kickSeen = heard;
    // Counted only on a grid of 110 beats a minute or faster: the "and" of a
    // slower one may be a beat of the music (the grid at half time), which
    // is no question of the kicks.
    if (level == 1.0 && period <= kicksSlowest * rate) {
        kickPeriod = period;
        // Each beat once, when the low band after its "and" has been heard.
        const OnsetStrength& onset = elder();
        const double heardUpTo = heard - 0.5 * period - 0.1 * rate;
        const double firstBeat = std::max(kickCounted, onset.frameOf(0.0) + 0.05 * rate);
        for (double k = std::floor((firstBeat - beat) / period) + 1.0; beat + k * period <= heardUpTo; k += 1.0) {
            const double at = beat + k * period;
            const double d = lowRiseAfter(onset, at) - lowRiseAfter(onset, at + 0.5 * period);
            const double counted = onBeat ? d : -d;
            kickSum += counted;
            kickSquares += counted * counted;
            ++kickCount;
            kickCounted = at;
        }
        if (kickCount >= kicksLeastBeats) {
            const double mean = kickSum / kickCount;
            const double spread = std::sqrt(std::max(1e-12, kickSquares / kickCount - mean * mean) / kickCount);
            const double t = mean / spread;
            // On the "and" once the evidence says so clearly, back to the
            // grid as found once it no longer does.
            const bool against = kicksOnTheAnd ? t > -kicksUnclear : t <= -kicksClearly;
            kicksAgainst = against ? kicksAgainst + 1 : 0;
            if (kicksAgainst >= kicksLasting) {
                kicksOnTheAnd = !kicksOnTheAnd;
                kicksAgainst = 0;
            }
        }
    }
    // The grid on the half of the counted grid's beat the kicks are on.
    return kicksOnTheAnd && onBeat ? beat + 0.5 * kickPeriod : beat;
}

void LiveBeatGrid::hold(double& period, double& beat) {
    if (heldPeriod > 0.0 && heard - heldSeen > holdSeconds * rate) heldPeriod = 0.0;
    auto take = [&](int runFor) {
        heldPeriod = period;
        heldBeat = beat;
        heldSeen = heard;
        heldFor = runFor;
        challenged = 0;
    };
    if (!(heldPeriod > 0.0)) return take(1);
    // The found grid at the held grid's level, and where the held grid's
    // beats are on it (in its beats).
    double level = 0.0;
    for (double scale : {1.0, 2.0, 0.5}) {
        if (std::fabs(period * scale / heldPeriod - 1.0) <= 0.04) level = scale;
    }
    if (level == 0.0) return take(1);  // another tempo
    const double atLevel = period * level;
    const double apart = (heldBeat - beat) / atLevel;
    const double phase = apart - std::floor(apart);  // 0 .. 1
    const bool onBeat = phase <= 0.15 || phase >= 0.85, offBeat = std::fabs(phase - 0.5) <= 0.15;
    if (level == 1.0 && onBeat) return take(heldFor + 1);
    // At double tempo both phases hold the held grid's beats; at half tempo
    // the found beats are every other held beat or every other off-beat; at
    // the same tempo, the off-beats. Anything else is another grid.
    if (!onBeat && !offBeat) return take(1);
    if (heldFor < holdAfter || ++challenged >= challengeNeeded) return take(1);
    // The beats found at once where the low band's energy is twice as high
    // on them as on the held grid's beats over the last seconds (the held
    // grid on the music's off-beat; at 1.25 times, as holdTheKicks moves the
    // beats, the low band of the metal recordings measured pulled a held
    // grid off the beat on one song as it pulled it onto the beat on another).
    double onFound = 0.0, onHeld = 0.0;
    const double shift = offBeat ? 0.5 * atLevel : 0.0;
    for (double at = beat; at >= heard - lineSeconds * rate; at -= period) {
        onFound += lowEnergyNear(at);
        onHeld += lowEnergyNear(at - shift);
    }
    if (onFound > 0.0 && onFound >= kicksOverHeld * onHeld) return take(1);
    // The held grid's level and phase, from the beats found, at the held
    // grid's period: the found one may be 4 % off, and where the found
    // grids are a passage's stray ones (the pads of a breakdown), the lock
    // would follow it.
    if (offBeat) beat += 0.5 * atLevel;
    period = heldPeriod;
    heldBeat = beat;
    heldSeen = heard;
}

bool LiveBeatGrid::estimate(double& slope, double& offset) {
    lineGrid = false;
    const OnsetStrength& onset = elder();
    const std::vector<float>& all = onset.values();
    const double steps = onset.stepsPerSecond();
    const size_t windowSteps = static_cast<size_t>(windowSeconds * steps);
    const size_t from = all.size() > windowSteps + onsetSettlingSteps ? all.size() - windowSteps
                                                                      : std::min(all.size(), onsetSettlingSteps);
    const size_t count = all.size() - from;
    if (heard - first < earliestSeconds * rate || static_cast<double>(count) < earliestSeconds * steps) return false;
    const std::vector<float> recent(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    // The tempo's autocorrelation wants a whole window: a shorter stretch
    // (the first seconds) is taken as preceded by its mean strength, which
    // adds nothing to the products at any lag.
    double period = 0.0;
    if (count < windowSteps) {
        double mean = 0.0;
        for (float v : recent) mean += v;
        mean /= static_cast<double>(count);
        std::vector<float> padded(windowSteps - count, static_cast<float>(mean));
        padded.insert(padded.end(), recent.begin(), recent.end());
        period = beatPeriod(padded, steps);
    } else {
        period = beatPeriod(recent, steps);
    }
    if (!(period > 0.0)) return false;
    std::vector<double> beats = placeBeats(recent, period, steps);
    keepStrongerHalf(recent, beats, period, steps);
    holdTheKicks(onset, from, recent, beats);
    std::vector<HeardBeat> placed;
    for (double b : beats) placed.push_back(HeardBeat{onset.frameOf(static_cast<double>(from) + b), predictedConfidence});
    const double periodGuess = period * rate / steps;
    tempoPeriod = periodGuess;
    // The tempo's period at the trusted one's level, and for how many
    // analyses in a row it has been near it.
    double level = 0.0;
    for (double scale : {1.0, 2.0, 0.5}) {
        if (trustedPeriod > 0.0 && std::fabs(periodGuess * scale / trustedPeriod - 1.0) <= trustedDrift) level = scale;
    }
    steadyFor = level > 0.0 ? steadyFor + 1 : 0;
    if (level > 0.0) steadyPeriods[static_cast<size_t>(steadyFor - 1) % steadyPeriods.size()] = periodGuess * level;

    // The line through the recent beats (time against count), the newest
    // weighing most; in a second pass without those more than a sixth of a
    // beat off it.
    size_t start = 0;
    while (start < placed.size() && placed[start].frame < heard - lineSeconds * rate) ++start;
    if (placed.size() - start < 4) return false;
    std::vector<double> index(placed.size(), 0.0);
    for (size_t i = start + 1; i < placed.size(); ++i) {
        index[i] = index[i - 1] + std::max(1.0, std::round((placed[i].frame - placed[i - 1].frame) / periodGuess));
    }
    std::vector<BeatPoint> points;
    for (size_t i = start; i < placed.size(); ++i) {
        const double k = index[i] - index.back();
        points.push_back(BeatPoint{k, placed[i].frame - placed.back().frame, std::pow(lineAgeing, -k)});
    }
    const size_t tail = std::min(recent.size(), static_cast<size_t>(4.0 * steps));
    const std::vector<float> latest(recent.end() - static_cast<std::ptrdiff_t>(tail), recent.end());
    if (fitBeatLine(points, 4, slope, offset) && slope > 0.8 * periodGuess && slope < 1.25 * periodGuess &&
        repetition(latest, slope * steps / rate) >= leastRepetition) {
        offset += placed.back().frame;
        lineGrid = true;
        return true;
    }
    // Where the notes of a dense passage wander by a step or two, the raw
    // onsets repeat too weakly for the gate above, and the line through the
    // placed beats, some of which slip, is off by a few per cent; the
    // tempo's autocorrelation still finds the period that a grid which
    // passed found (at its level or at twice or half). Then the grid is that
    // period (the median of the latest analyses'), on the phase of the
    // placed beats.
    if (steadyFor < steadyNeeded) return false;
    std::array<double, steadyNeeded> sorted = steadyPeriods;
    std::sort(sorted.begin(), sorted.end());
    slope = 0.5 * (sorted[steadyNeeded / 2 - 1] + sorted[steadyNeeded / 2]) / level;  // their median
    // At the held grid's level where there is one.
    for (double scale : {1.0, 2.0, 0.5}) {
        if (heldPeriod > 0.0 && std::fabs(slope * scale / heldPeriod - 1.0) <= 2.0 * trustedDrift) {
            slope *= scale;
            break;
        }
    }
    // The phase of the placed beats (their mean on the circle of the beat),
    // where they keep one: in a passage without a beat, and where they slide
    // from the beat to the off-beat, they are spread around it.
    double sine = 0.0, cosine = 0.0, weights = 0.0;
    for (const BeatPoint& p : points) {
        const double turn = 2.0 * M_PI * p.time / slope;
        sine += p.weight * std::sin(turn);
        cosine += p.weight * std::cos(turn);
        weights += p.weight;
    }
    if (!(std::hypot(sine, cosine) >= leastConcentration * weights)) return false;
    // A rhythm of sorts: the onsets, their wandering smoothed over, repeat
    // at the period.
    std::vector<float> smooth(latest.size(), 0.0f);
    for (size_t i = 0; i < latest.size(); ++i) {
        double sum = 0.0, weight = 0.0;
        for (long d = -2; d <= 2; ++d) {
            const long k = static_cast<long>(i) + d;
            if (k < 0 || static_cast<size_t>(k) >= latest.size()) continue;
            sum += static_cast<double>(3 - std::labs(d)) * latest[static_cast<size_t>(k)];
            weight += static_cast<double>(3 - std::labs(d));
        }
        smooth[i] = static_cast<float>(sum / weight);
    }
    if (!(repetition(smooth, slope * steps / rate) >= leastSmoothRepetition)) return false;
    // Where the raw strength does repeat at that period, the line was
    // refused for its slope: the placed beats slipped in mid-window (a fill,
    // a break), and their phase is no better than the line's.
    if (repetition(latest, slope * steps / rate) >= leastRepetition) return false;
    offset = placed.back().frame + slope * std::atan2(sine, cosine) / (2.0 * M_PI);
    return true;
}

}  // namespace qx
