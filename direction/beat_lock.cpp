#include "direction/beat_lock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qx {

BeatLock beatLock;

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double frameMs = 1000.0 / 60.0;
// Longest frame interval the clock advances over at once: after a stall of
// the host the clock steps by this much and catches up with the phase.
constexpr double longestStepMs = 100.0;
// Share of a beat by which an observation may miss the grid and still count
// as one of its beats.
constexpr double gridTolerance = 0.15;
// Consecutive observations off the grid after which the grid is sown anew.
constexpr int32_t offGridLimit = 6;
// An interval this much longer or shorter than the grid's (per beat) does
// not continue it: tempos drift, they do not jump, except where the music
// changes, and that is believed after offGridLimit beats.
constexpr double tempoJump = 0.1;
// A clock reading this far behind the previous frame's is a new timeline.
constexpr double clockSetBackMs = 60000.0;
// How far ahead of the frame, in beats of the grid, observations handed in
// ahead of time are taken into it.
constexpr double lookaheadBeats = 1.25;
// Consecutive beats two grid beats apart after which the grid is halved.
constexpr int32_t evenStepLimit = 4;
// Beats of less weight (confidence) neither sow a grid nor overturn one.
constexpr float minimumSowingWeight = 0.05f;
// A gap of more beats than this is a dropout: the phase is taken up afresh.
constexpr double dropoutBeats = 8.0;
// Beats after the grid's newest beat from which the clock runs on at the
// tempo of the beats before (runOnPeriod).
constexpr double runOnBeats = 2.0;
// The least share of its weight a beat on the grid keeps in the fit.
constexpr double leastTrust = 0.02;
// Weight of a fitted beat per beat of age.
constexpr double fitAgeing = 0.7;
// The lock starts from the tempo estimate's rate, but no further from the
// grid's than this factor either way.
constexpr double startRateLimit = 2.5;
// A phase error of more than this share of a beat is a move of about half
// a beat, which goes on until the error is under halfMoveDone.
constexpr double halfMoveShare = 0.4;
constexpr double halfMoveDone = 0.25;
// Change of the applied accent per dance beat.
constexpr double accentEasePerBeat = 0.5;

// x - round(x): the signed distance to the nearest integer, -0.5 .. 0.5.
double nearestIntegerOffset(double x) { return x - std::floor(x + 0.5); }

}  // namespace

BeatLock::BeatLock() = default;

void BeatLock::setMode(int32_t mode, float accent) {
    if (mode != hostBeats && mode != ownTracker) mode = specifiedClock;
    accent_ = std::isnan(accent) ? defaultAccent : (accent < 0.0f ? 0.0f : (accent > 1.0f ? 1.0f : accent));
    if (mode == mode_) return;
    const int32_t previous = mode_;
    mode_ = mode;
    // The waiting observations belong to the old source.
    queueCount_ = 0;
    anySubmitted_ = false;
    if (mode == specifiedClock) {
        handover_ = drove_;
        engaged_ = false;
        clearGrid();
    } else if (previous == specifiedClock) {
        clearGrid();
    }
    // Between two sources the grid runs on, as in a dropout, until the new
    // source's beats take over.
}

void BeatLock::submitBeat(double timeMs, float confidence, double nowMs) {
    if (mode_ == hostBeats) enqueue(timeMs, confidence, nowMs, 0.0);
}

void BeatLock::submitOwnBeat(double timeMs, float confidence, double nowMs, double periodMs) {
    if (mode_ == ownTracker) enqueue(timeMs, confidence, nowMs, periodMs);
}

void BeatLock::enqueue(double timeMs, float confidence, double nowMs, double periodMs) {
    if (!std::isfinite(timeMs) || !std::isfinite(nowMs)) return;
    if (timeMs > nowMs + futureWindowMs || timeMs < nowMs - pastWindowMs) return;
    if (anySubmitted_ && timeMs < latestSubmitted_ + shortestIntervalMs) return;
    if (queueCount_ == queueCapacity) {
        if (!warnedFull_) std::printf("beat observations: queue full, later ones ignored\n");
        warnedFull_ = true;
        return;
    }
    float weight = 1.0f;
    // Below the sowing weight a beat only refines the grid, with a small say.
    if (confidence >= 0.0f) weight = confidence > 1.0f ? 1.0f : (confidence < 0.02f ? 0.02f : confidence);
    // A period outside the grid's range tells nothing.
    if (!(periodMs >= shortestIntervalMs && periodMs <= longestPeriodMs)) periodMs = 0.0;
    queue_[queueCount_++] = Observation{timeMs, weight, periodMs};
    latestSubmitted_ = timeMs;
    anySubmitted_ = true;
}

void BeatLock::restart() {
    clearGrid();
    frames_ = 0;
    engaged_ = false;
    drove_ = false;
    handover_ = false;
    appliedAccent_ = 0.0f;
    haveFreeRun_ = false;
    rate_ = 0.0;
    halfMove_ = lastHalfMove_ = 0;
    warnedFull_ = false;
}

void BeatLock::clearGrid() {
    fitCount_ = 0;
    offGrid_ = 0;
    lastTaken_ = 0.0;
    period_ = 0.0;
    anchorMs_ = 0.0;
    anchorIndex_ = 0.0;
    level_ = 1.0;
    levelChosen_ = false;
    seeding_ = false;
    unconfirmedGapMs_ = 0.0;
    periodsKept_ = 0;
}

void BeatLock::takeObservation(const Observation& o) {
    // A beat the source itself hardly believes in (aubio reports 0 until it
    // has found a steady period) may refine a grid, never sow one.
    const bool doubtful = o.weight < minimumSowingWeight;
    if (fitCount_ == 0) {
        if (doubtful) return;
        fit_[0] = FitPoint{o.timeMs, 0.0, o.weight};
        fitCount_ = 1;
        lastTaken_ = o.timeMs;
        return;
    }
    const FitPoint& last = fit_[fitCount_ - 1];
    const double gap = o.timeMs - last.timeMs;
    if (gap < shortestIntervalMs) return;

    if (period_ == 0.0 || seeding_) {
        if (doubtful) return;
        lastTaken_ = o.timeMs;
        // The second beat of a new grid: the gap is its period, or, where
        // the source tells its period, that many of them.
        double beatsApart = 1.0;
        if (o.periodMs > 0.0) {
            const double ratio = gap / o.periodMs;
            beatsApart = std::floor(ratio + 0.5);
            if (beatsApart < 1.0 || beatsApart > dropoutBeats || std::fabs(ratio - beatsApart) > gridTolerance) beatsApart = 0.0;
        } else if (gap > longestPeriodMs) {
            beatsApart = 0.0;
        } else if (period_ > 0.0) {
            // A grid sown anew after a pause: a gap that is a whole number
            // of the old grid's beats is that many beats, not one beat of a
            // tempo several times slower.
            const double ratio = gap / period_;
            const double whole = std::floor(ratio + 0.5);
            if (whole >= 2.0 && whole <= dropoutBeats && std::fabs(ratio - whole) <= gridTolerance) {
                beatsApart = whole;
            } else if (std::fabs(ratio - 1.0) > tempoJump) {
                // Neither one beat of the old tempo nor a whole number of
                // them: a pause in which the source's phase slipped, or a
                // new tempo. One such gap sows nothing (a grid several
                // times slower than the music would race the dance); the
                // same gap again does.
                const bool confirmed = unconfirmedGapMs_ > 0.0 && std::fabs(gap / unconfirmedGapMs_ - 1.0) <= tempoJump;
                unconfirmedGapMs_ = confirmed ? 0.0 : gap;
                if (!confirmed) beatsApart = 0.0;
            }
        }
        if (beatsApart == 0.0) {
            // This beat is the new grid's first; its count is set once the
            // grid is sown (below).
            fit_[0] = FitPoint{o.timeMs, 0.0, o.weight};
            fitCount_ = 1;
            return;
        }
        // Where the dance was on the old grid at this beat (in dance beats).
        const bool anew = period_ > 0.0;
        const double danceAt = anew ? targetPosition(o.timeMs) : 0.0;
        // A grid being sown holds only its first beat: `last` is fit_[0].
        fit_[1] = FitPoint{o.timeMs, last.index + beatsApart, o.weight};
        fitCount_ = 2;
        seeding_ = false;
        unconfirmedGapMs_ = 0.0;
        periodsKept_ = 0;
        offGrid_ = 0;
        evenSteps_ = 0;
        if (o.periodMs > 0.0) {
            // The period the source measured over many beats starts the
            // grid: one gap between two beats is a rougher measure of it.
            period_ = o.periodMs;
            anchorMs_ = o.timeMs;
            anchorIndex_ = fit_[1].index;
            chooseLevel();
        } else {
            refit();
        }
        if (anew) {
            // The new grid's count carries the dance's on at the new grid's
            // level (its beats may be twice or half the old grid's): its
            // beat here is the one nearest where the dance was.
            const double shift = std::floor(danceAt * level_ + 0.5) - fit_[1].index;
            fit_[0].index += shift;
            fit_[1].index += shift;
            anchorIndex_ += shift;
        }
        return;
    }

    const double beats = gap / period_;
    const double k = std::floor(beats + 0.5);
    const double sinceAny = (o.timeMs - lastTaken_) / period_;
    if (sinceAny > dropoutBeats) {
        // Back after a dropout: the phase is taken from this beat, the
        // period runs on.
        if (doubtful) return;
        lastTaken_ = o.timeMs;
        fit_[0] = FitPoint{o.timeMs, last.index + k, o.weight};
        fitCount_ = 1;
        offGrid_ = 0;
        evenSteps_ = 0;
        refit();
        return;
    }
    // On the grid: near one of its beats, at about its tempo, and, when
    // observations off the grid came in between, a whole number of beats
    // after the latest of them too (beats of another, steady tempo then
    // never land on the grid by chance).
    bool onGrid = k >= 1.0 && std::fabs(beats - k) <= gridTolerance && std::fabs(beats / k - 1.0) <= tempoJump;
    if (onGrid && lastTaken_ > last.timeMs) {
        const double j = std::floor(sinceAny + 0.5);
        onGrid = j >= 1.0 && std::fabs(sinceAny - j) <= gridTolerance;
    }
    if (!doubtful) lastTaken_ = o.timeMs;
    if (!onGrid) {
        // Between the grid's beats: an off-beat, or a new tempo when it
        // keeps happening.
        if (!doubtful && ++offGrid_ >= offGridLimit) {
            fit_[0] = FitPoint{o.timeMs, 0.0, o.weight};
            fitCount_ = 1;
            seeding_ = true;
            offGrid_ = 0;
        }
        return;
    }
    offGrid_ = 0;
    if (fitCount_ == fitCapacity) {
        for (int i = 1; i < fitCapacity; ++i) fit_[i - 1] = fit_[i];
        --fitCount_;
    }
    // A beat far from where the grid expects it weighs less in the fit (a
    // biweight of its distance, with the least say any beat has): one beat
    // a sixth of a beat early does not turn the grid's tempo, while a tempo
    // that moves, beat by beat, is followed.
    const double miss = (beats - k) / gridTolerance;
    const float trust = static_cast<float>(std::fmax(leastTrust, (1.0 - miss * miss) * (1.0 - miss * miss)));
    fit_[fitCount_] = FitPoint{o.timeMs, last.index + k, o.weight * trust};
    ++fitCount_;
    // Beats that keep landing on every other beat of the grid: the grid was
    // sown at twice the source's tempo (a beat and an off-beat), and its
    // beats are the ones the source now gives. Halve the grid onto them.
    // A source that tells its period says which beats are its own.
    const bool toldSame = o.periodMs > 0.0 && std::fabs(o.periodMs / period_ - 1.0) <= tempoJump;
    const bool even = std::fmod(k, 2.0) == 0.0 && !toldSame;
    evenSteps_ = even ? evenSteps_ + 1 : 0;
    if (evenSteps_ >= evenStepLimit) {
        const double newest = fit_[fitCount_ - 1].index;
        int32_t kept = 0;
        for (int i = 0; i < fitCount_; ++i) {
            const double d = newest - fit_[i].index;
            if (std::fmod(d, 2.0) != 0.0) continue;
            fit_[kept] = FitPoint{fit_[i].timeMs, (fit_[i].index - newest) / 2.0, fit_[i].weight};
            ++kept;
        }
        fitCount_ = kept;
        period_ *= 2.0;
        periodsKept_ = 0;
        evenSteps_ = 0;
        levelChosen_ = false;
    }
    refit();
}

void BeatLock::refit() {
    const FitPoint& newest = fit_[fitCount_ - 1];
    if (fitCount_ == 1) {
        anchorMs_ = newest.timeMs;
        anchorIndex_ = newest.index;
        return;
    }
    // Weighted least squares of time against beat index, newest beats
    // weighing most; indices relative to the newest keep it well conditioned.
    double sw = 0, sk = 0, st = 0;
    for (int i = 0; i < fitCount_; ++i) {
        const double age = newest.index - fit_[i].index;
        const double w = fit_[i].weight * std::pow(fitAgeing, age);
        const double k = fit_[i].index - newest.index;
        const double t = fit_[i].timeMs - newest.timeMs;
        sw += w;
        sk += w * k;
        st += w * t;
    }
    const double meanK = sk / sw, meanT = st / sw;
    double skk = 0, skt = 0;
    for (int i = 0; i < fitCount_; ++i) {
        const double age = newest.index - fit_[i].index;
        const double w = fit_[i].weight * std::pow(fitAgeing, age);
        const double k = fit_[i].index - newest.index - meanK;
        const double t = fit_[i].timeMs - newest.timeMs - meanT;
        skk += w * k * k;
        skt += w * k * t;
    }
    double period = skk > 0 ? skt / skk : period_;
    if (!(period >= shortestIntervalMs)) period = shortestIntervalMs;
    if (period > longestPeriodMs) period = longestPeriodMs;
    period_ = period;
    periods_[periodsKept_ % runOnPeriods] = period;
    ++periodsKept_;
    // The grid's beat at the newest index, from the fitted line.
    anchorIndex_ = newest.index;
    anchorMs_ = newest.timeMs + (meanT - period * meanK);
    chooseLevel();
}

void BeatLock::chooseLevel() {
    const double dance = period_ * level_;
    if (levelChosen_ && dance >= shortestDancePeriodMs / levelHysteresis && dance <= longestDancePeriodMs * levelHysteresis) return;
    level_ = 1.0;
    while (period_ * level_ < shortestDancePeriodMs && level_ < 4.0) level_ *= 2.0;
    while (period_ * level_ >= longestDancePeriodMs && level_ > 0.25) level_ *= 0.5;
    levelChosen_ = true;
}

double BeatLock::runOnPeriod() const {
    if (periodsKept_ < runOnPeriods / 2) return period_;
    const int32_t n = periodsKept_ < runOnPeriods ? periodsKept_ : runOnPeriods;
    double sorted[runOnPeriods];
    for (int32_t i = 0; i < n; ++i) sorted[i] = periods_[i];
    std::sort(sorted, sorted + n);
    return n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
}

double BeatLock::targetPosition(double nowMs) const {
    // Between two beats of the grid that have been heard or handed in ahead:
    // the position runs evenly from one to the next. Otherwise the fitted
    // grid is carried on from its newest beat; more than runOnBeats after
    // it (the beats have stopped), at the tempo of the beats before.
    double index = anchorIndex_ + (nowMs - anchorMs_) / period_;
    const double runOnFromMs = anchorMs_ + runOnBeats * period_;
    if (nowMs > runOnFromMs) index = anchorIndex_ + runOnBeats + (nowMs - runOnFromMs) / runOnPeriod();
    for (int i = fitCount_ - 1; i > 0; --i) {
        const FitPoint& next = fit_[i];
        const FitPoint& previous = fit_[i - 1];
        if (previous.timeMs <= nowMs && nowMs < next.timeMs) {
            index = previous.index + (next.index - previous.index) * (nowMs - previous.timeMs) /
                                         (next.timeMs - previous.timeMs);
            break;
        }
        if (next.timeMs <= nowMs) break;
    }
    return index / level_;
}

bool BeatLock::beginFrame(double nowMs) {
    ++frames_;
    if (frames_ > 1 && nowMs < lastMs_ - clockSetBackMs) {
        // The clock has been set back (a host's new timeline, or the 32-bit
        // count wrapping round): the grid and the waiting beats are of the
        // old one. The clock runs on at its rate until new beats come.
        clearGrid();
        queueCount_ = 0;
        anySubmitted_ = false;
        lastMs_ = nowMs;
    }
    // Observations are taken into the grid up to a little more than one beat
    // ahead (two seconds before there is a grid), so that the beat to come is
    // known when a host hands beats in ahead of time.
    const double horizon = nowMs + (period_ > 0.0 && !seeding_ ? lookaheadBeats * period_ : longestPeriodMs);
    int32_t taken = 0;
    while (taken < queueCount_ && queue_[taken].timeMs <= horizon) {
        if (queue_[taken].timeMs >= nowMs - pastWindowMs) takeObservation(queue_[taken]);
        ++taken;
    }
    if (taken > 0) {
        for (int32_t i = taken; i < queueCount_; ++i) queue_[i - taken] = queue_[i];
        queueCount_ -= taken;
    }
    if (mode_ != specifiedClock && !engaged_ && period_ > 0.0) engaged_ = true;
    return engaged_ || handover_;
}

double BeatLock::advance(double beatPosition, double nowMs) {
    double dt = nowMs - lastMs_;
    if (!(dt >= 0.0)) dt = 0.0;
    if (dt > longestStepMs) dt = longestStepMs;
    const bool first = !drove_;
    lastMs_ = nowMs;
    drove_ = true;
    if (handover_) {
        // Turned off: one last step at the rate the clock had, so that the
        // tempo estimate takes over without a frame standing still.
        handover_ = false;
        drove_ = false;
        appliedAccent_ = 0.0f;
        haveFreeRun_ = false;
        return beatPosition + rate_ * dt;
    }
    if (period_ <= 0.0) {
        // Engaged, but the grid is gone: on at the rate the clock had.
        return beatPosition + rate_ * dt;
    }
    const double danceRate = 1.0 / (period_ * level_);
    if (first && frames_ == 1) {
        // The dance's first frame: nothing has been shown yet, so the clock
        // starts on the beat's phase (the frame driver raises it to 64 with
        // its fraction).
        rate_ = danceRate;
        const double target = targetPosition(nowMs);
        return target - std::floor(target);
    }
    if (first) {
        // The tempo estimate has already advanced the clock to this frame.
        // It starts from the rate the estimate had, within bounds (a host
        // with a very fast frame rate makes the estimate race).
        rate_ = haveFreeRun_ && freeRunRate_ > 0.0 ? freeRunRate_ : danceRate;
        if (rate_ > danceRate * startRateLimit) rate_ = danceRate * startRateLimit;
        if (rate_ < danceRate / startRateLimit) rate_ = danceRate / startRateLimit;
        return beatPosition;
    }
    double error = nearestIntegerOffset(targetPosition(nowMs) - (beatPosition + danceRate * dt));
    // The grid moved by about half a beat (the source's beats went to the
    // other half): forward and back are as near. Each such move goes the
    // other way from the one before, so that the dance's count keeps the
    // music's (its phrases start where the music's do) instead of losing
    // or gaining a beat every other move.
    if (halfMove_ == 0 && std::fabs(error) > halfMoveShare) {
        halfMove_ = lastHalfMove_ != 0 ? -lastHalfMove_ : (error > 0.0 ? 1 : -1);
        lastHalfMove_ = halfMove_;
    }
    if (halfMove_ != 0) {
        const bool otherWay = (error > 0.0) != (halfMove_ > 0);
        if (otherWay && std::fabs(error) <= halfMoveShare) {
            // The grid moved again meanwhile, and is near the other way now.
            halfMove_ = 0;
        } else {
            if (otherWay) error += halfMove_;
            if (std::fabs(error) < halfMoveDone) halfMove_ = 0;
        }
    }
    double correction = correctionPerBeat * error;
    if (correction > maxCorrection) correction = maxCorrection;
    if (correction < -maxCorrection) correction = -maxCorrection;
    double rate = danceRate * (1.0 + correction);
    const double slew = rateSlewPerFrame * dt / frameMs;
    if (rate > rate_ * (1.0 + slew)) rate = rate_ * (1.0 + slew);
    if (rate < rate_ * (1.0 - slew)) rate = rate_ * (1.0 - slew);
    rate_ = rate;

    const float target = engaged_ ? accent_ : 0.0f;
    const double ease = accentEasePerBeat * rate * dt;
    if (appliedAccent_ < target) appliedAccent_ = static_cast<float>(std::fmin(target, appliedAccent_ + ease));
    if (appliedAccent_ > target) appliedAccent_ = static_cast<float>(std::fmax(target, appliedAccent_ - ease));
    return beatPosition + rate * dt;
}

void BeatLock::noteFreeRunningFrame(double beatPosition, double nowMs) {
    if (haveFreeRun_ && nowMs > freeRunMs_ && beatPosition > freeRunBeat_) {
        freeRunRate_ = (beatPosition - freeRunBeat_) / (nowMs - freeRunMs_);
    }
    freeRunBeat_ = beatPosition;
    freeRunMs_ = nowMs;
    haveFreeRun_ = true;
    lastMs_ = nowMs;
}

float BeatLock::poseTime(float beatPosition) const {
    if (appliedAccent_ == 0.0f) return beatPosition;
    const double whole = std::floor(static_cast<double>(beatPosition));
    const double f = beatPosition - whole;
    // The pose time's rate is 1 - accent at the integer (zero when the
    // accent is 1), rises along a raised cosine to its top a third of a beat
    // either side, and stays there between: the motion slows into the beat
    // and leaves it, and the time taken out near the beat is made up over
    // the middle third evenly, so the fastest motion is 1 + accent / 2 times
    // the clock's instead of 1 + accent (a cosine over the whole beat).
    // `dip` integrates the raised cosine from the beat's start to f.
    constexpr double reach = 1.0 / 3.0;
    constexpr double pi = twoPi / 2.0;
    double dip = reach / 2.0;
    if (f < reach) dip = f / 2.0 + reach / twoPi * std::sin(pi * f / reach);
    if (f > 1.0 - reach) dip = reach / 2.0 + (f - 1.0 + reach) / 2.0 + reach / twoPi * std::sin(pi * (f - 1.0) / reach);
    const double strength = appliedAccent_ / (1.0 - reach);
    const double eased = f + strength * (reach * f - dip);
    return static_cast<float>(whole + eased);
}

}  // namespace qx
