/*
 * Finds beats in stereo audio with aubio's tempo tracker, for a bounded stretch or for a live
 * stream. Frames are mixed to mono and run through aubio hop by hop; the beats that come out pass
 * a confidence gate. For a stretch they serve mainly as phase evidence for a grid computed from
 * onset strengths, and become the result themselves only when that grid comes out too short. For a
 * live stream, callers queue audio under a mutex and a worker thread does the analysis, leaving
 * beats and predictions to be collected. Positions are absolute stream frames, so a tracker must
 * be restarted with its first frame before it is fed.
 */
#include "app/beat_tracker.h"

#include "app/audio_clip.h"
#include "app/live_beat_grid.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// The aubio objects are held as void pointers, so each cast must be used on the pointer that
// create() filled with that type.
aubio_tempo_t* tempoOf(void* p) { return static_cast<aubio_tempo_t*>(p); }
fvec_t* vectorOf(void* p) { return static_cast<fvec_t*>(p); }

// A gap in the live stream longer than this restarts the tracker.
constexpr double longestGapSeconds = 1.0;
// Audio the worker may fall behind by before it drops it and restarts.
constexpr double longestBacklogSeconds = 4.0;

}  // namespace

// The hop is only halved or doubled, until it lies between two thirds and one and a half times the
// scaled size. At 96 kHz the lower bound is 743 frames, so a hop of 512 becomes 1024; at 48 kHz it
// is 371, and 512 stays.
BeatTracker::BeatTracker(int sampleRate, const std::string& onsetMethod) : rate(sampleRate), method(onsetMethod) {
    // 1024 and 512 at 44.1 kHz (23 ms and 12 ms), scaled with the rate.
    while (hop > 64 && hop * 44100 > 512 * std::max(sampleRate, 1) * 3 / 2) hop /= 2;
    while (hop * 44100 < 512 * sampleRate * 2 / 3) hop *= 2;
    bufferSize = hop * 2;
    create();
}

BeatTracker::~BeatTracker() { destroy(); }

// Expects the pointers to be null, as destroy() leaves them, or the old objects would leak. When
// the rate is out of range or aubio refuses the settings, `tempo` stays null, and feeding then
// does nothing.
void BeatTracker::create() {
    if (rate < 8000 || rate > 384000) return;
    tempo = new_aubio_tempo(method.c_str(), static_cast<uint_t>(bufferSize), static_cast<uint_t>(hop),
                            static_cast<uint_t>(rate));
    if (tempo == nullptr) return;
    input = new_fvec(static_cast<uint_t>(hop));
    output = new_fvec(1);
    filled = 0;
}

// Nulling the pointers makes a second call harmless and turns feeding off until create() succeeds
// again.
void BeatTracker::destroy() {
    if (tempo != nullptr) del_aubio_tempo(tempoOf(tempo));
    if (input != nullptr) del_fvec(vectorOf(input));
    if (output != nullptr) del_fvec(vectorOf(output));
    tempo = input = output = nullptr;
}

// aubio counts samples from the creation of its object, so only a new object lets `firstFrame`
// stand for its sample zero. A hop that was partly filled is dropped.
void BeatTracker::restart(double firstFrame) {
    destroy();
    create();
    streamStart = firstFrame;
}

// Expects a full hop in `input`, and empties it by resetting `filled`, whether or not a beat comes
// out.
void BeatTracker::runHop(std::vector<HeardBeat>& beats) {
    aubio_tempo_do(tempoOf(tempo), vectorOf(input), vectorOf(output));
    filled = 0;
    if (vectorOf(output)->data[0] == 0) return;
    // Where aubio places the beat, its own delay already taken off.
    HeardBeat beat;
    // With a stream start of 44100 and a beat at aubio's sample 22050, the beat's frame is 66150.
    beat.frame = streamStart + static_cast<double>(aubio_tempo_get_last(tempoOf(tempo)));
    float confidence = aubio_tempo_get_confidence(tempoOf(tempo));
    // A confidence that is not finite becomes -1, which marks it as unknown: the gate lets such a
    // beat through and the fits give it full weight.
    beat.confidence = std::isfinite(confidence) ? std::min(1.0f, std::max(0.0f, confidence)) : -1.0f;
    beats.push_back(beat);
}

// A hop left partly filled waits for the next call, so the size of the caller's blocks does not
// change the result.
void BeatTracker::feed(const float* stereo, int64_t frames, std::vector<HeardBeat>& beats) {
    if (tempo == nullptr) return;
    smpl_t* data = vectorOf(input)->data;
    for (int64_t i = 0; i < frames; ++i) {
        data[filled++] = 0.5f * (stereo[i * 2] + stereo[i * 2 + 1]);
        if (filled == hop) runHop(beats);
    }
}

// Silence advances aubio's sample count just as audio does, so beats after a gap still get the
// right frames.
void BeatTracker::feedSilence(int64_t frames, std::vector<HeardBeat>& beats) {
    if (tempo == nullptr) return;
    smpl_t* data = vectorOf(input)->data;
    for (int64_t i = 0; i < frames; ++i) {
        data[filled++] = 0.0f;
        if (filled == hop) runHop(beats);
    }
}

// Admits a beat that has at least half the best confidence of the last 30 seconds. After a beat of
// 0.9, one of 0.4 is refused (0.45 is needed) until the 0.9 has aged out. Beats must come in frame
// order, since the ageing stops at the first one that is recent enough.
bool BeatGate::admit(const HeardBeat& beat) {
    // Written as a negation so that NaN passes along with the negative values; neither enters the
    // history.
    if (!(beat.confidence >= 0.0f)) return true;
    const double window = 30.0 * rate;
    size_t old = 0;
    while (old < recent.size() && recent[old].frame < beat.frame - window) ++old;
    recent.erase(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(old));
    // The beat is recorded before the comparison, so the first one is its own best and passes.
    // Refused beats stay in the history too.
    recent.push_back(beat);
    float best = 0.0f;
    for (const HeardBeat& b : recent) best = std::max(best, b.confidence);
    return beat.confidence >= 0.5f * best;
}

// Looks for the first five beats at a steady, usual interval and replaces all that came before
// them by beats extrapolated back to about `from`. Without such a run the beats stay as they are.
void fillLeadingBeats(std::vector<HeardBeat>& beats, double from) {
    constexpr size_t run = 5;  // beats, four intervals
    // The beat's usual length over the whole stretch: a run at twice or half
    // of it (the tracker still settling on the metrical level) is no start.
    std::vector<double> all;
    for (size_t i = 1; i < beats.size(); ++i) all.push_back(beats[i].frame - beats[i - 1].frame);
    if (all.empty()) return;
    // nth_element reorders `all`, which is fine as only its middle value is needed; for an even
    // count that is the upper of the two.
    std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2), all.end());
    const double usual = all[all.size() / 2];
    for (size_t i = 0; i + run <= beats.size(); ++i) {
        double gaps[run - 1];
        for (size_t k = 0; k + 1 < run; ++k) gaps[k] = beats[i + k + 1].frame - beats[i + k].frame;
        double sorted[run - 1];
        std::copy(gaps, gaps + run - 1, sorted);
        std::sort(sorted, sorted + run - 1);
        const double median = 0.5 * (sorted[1] + sorted[2]);
        // With a usual interval of 20000 frames, a run's median must lie between 15000 and 25000.
        if (!(median > 0.0) || std::fabs(median - usual) > 0.25 * usual) continue;
        bool steady = true;
        for (double g : gaps) steady = steady && std::fabs(g - median) <= 0.06 * median;
        if (!steady) continue;
        // The run starts at beat i: what came before it is replaced by beats
        // on the line fitted through the run, lengthened while it stays
        // steady (up to 16 beats), so that one beat's error does not carry.
        size_t end = i + run;
        while (end < beats.size() && end - i < 16 &&
               std::fabs(beats[end].frame - beats[end - 1].frame - median) <= 0.06 * median) {
            ++end;
        }
        // A least squares line of frame against beat number, counted from beat i, so `offset` is
        // where the line puts beat i itself.
        double sumK = 0.0, sumF = 0.0, sumKK = 0.0, sumKF = 0.0;
        const double count = static_cast<double>(end - i);
        for (size_t k = i; k < end; ++k) {
            const double x = static_cast<double>(k - i);
            sumK += x;
            sumF += beats[k].frame;
            sumKK += x * x;
            sumKF += x * beats[k].frame;
        }
        const double slope = (count * sumKF - sumK * sumF) / (count * sumKK - sumK * sumK);
        const double offset = (sumF - slope * sumK) / count;
        std::vector<HeardBeat> lead;
        const float confidence = beats[i].confidence;
        // Goes back until a beat would lie more than a quarter interval before `from`. With offset
        // 350, slope 100 and `from` 0 it adds 250, 150 and 50, and stops at -50. The slope is
        // positive because all the run's intervals are near a positive median, so the loop ends.
        for (double k = -1.0; offset + k * slope >= from - 0.25 * slope; k -= 1.0) {
            lead.push_back(HeardBeat{offset + k * slope, confidence});
        }
        std::reverse(lead.begin(), lead.end());
        // From beat i on, the beats keep their heard positions; the line only supplies the ones
        // before.
        lead.insert(lead.end(), beats.begin() + static_cast<std::ptrdiff_t>(i), beats.end());
        beats.swap(lead);
        return;
    }
}

// Weighted least squares of time against place, done twice: the second pass leaves out points
// further from the first line than a sixth of a beat, so a few stray beats do not tilt the result.
// The values of `slope` and `offset` passed in are not used, and after a false return they mean
// nothing.
bool fitBeatLine(const std::vector<BeatPoint>& points, size_t least, double& slope, double& offset) {
    for (int pass = 0; pass < 2; ++pass) {
        double sw = 0.0, sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
        size_t count = 0;
        for (const BeatPoint& p : points) {
            // For a slope of 20000 frames a beat, points more than 3333 frames off the first line
            // are dropped.
            if (pass == 1 && std::fabs(p.time - (offset + slope * p.place)) > slope / 6.0) continue;
            sw += p.weight;
            sk += p.weight * p.place;
            st += p.weight * p.time;
            skk += p.weight * p.place * p.place;
            skt += p.weight * p.place * p.time;
            ++count;
        }
        const double det = sw * skk - sk * sk;
        // The determinant is zero when all the points share one place, which gives no slope.
        // `least` applies to both passes, so too many strays make the fit fail.
        if (count < least || !(det > 0.0)) return false;
        slope = (sw * skt - sk * st) / det;
        offset = (st - slope * sk) / sw;
        if (!(slope > 0.0)) return false;
    }
    return true;
}

namespace {

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values, an empty list 0.
double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// One run of beats without a long gap, `place` holding each one's place on
// the count in half beats.
void steadyRun(const std::vector<HeardBeat>& run, const std::vector<double>& place, std::vector<HeardBeat>& out) {
    constexpr double reach = 8.0;  // beats either side on the line
    // The floor keeps beats of zero confidence in the fit, so a run of nothing else can still be
    // fitted.
    auto weight = [](const HeardBeat& b) { return b.confidence < 0.0f ? 1.0 : std::max(0.05, double(b.confidence)); };
    const size_t n = run.size();
    size_t from = 0;
    std::vector<BeatPoint> scratch;
    for (size_t i = 0; i < n; ++i) {
        while (place[from] < place[i] - reach) ++from;
        std::vector<BeatPoint>& points = scratch;
        points.clear();
        for (size_t j = from; j < n && place[j] <= place[i] + reach; ++j) {
            // Places and times are taken relative to beat i, so the fitted `offset` is directly
            // the correction to add to its frame.
            points.push_back(BeatPoint{place[j] - place[i], run[j].frame - run[i].frame, weight(run[j])});
        }
        double slope = 0.0, offset = 0.0;
        const bool fitted = fitBeatLine(points, 5, slope, offset);  // the beat and four others
        HeardBeat beat = run[i];
        if (fitted) {
            beat.frame += offset;
            // A beat with neighbours on a line is worth more than aubio's own figure may say; an
            // unknown confidence stays unknown.
            if (beat.confidence >= 0.0f) beat.confidence = std::max(beat.confidence, steadyConfidence);
        }
        // Each beat is fitted on its own, so two may end up out of order; this keeps the output
        // strictly rising.
        if (out.empty() || beat.frame > out.back().frame) out.push_back(beat);
    }
}

}  // namespace

// Cuts the beats into runs that can be counted on one grid and smooths each. The places are
// counted in beats, in steps of a half, so missed beats leave holes in the count without breaking
// it.
void steadyBeatGrid(std::vector<HeardBeat>& beats) {
    constexpr size_t reach = 8;  // intervals either side for the usual one
    constexpr size_t shortestRun = 8;
    const size_t n = beats.size();
    if (n < shortestRun) return;
    std::vector<double> gaps(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) gaps[i] = beats[i + 1].frame - beats[i].frame;
    std::vector<HeardBeat> out, run;
    std::vector<double> place;
    auto finish = [&] {
        // Runs too short to smooth pass through unmoved, but still in rising order behind what is
        // already out.
        if (run.size() >= shortestRun) {
            steadyRun(run, place, out);
        } else {
            for (const HeardBeat& b : run) {
                if (out.empty() || b.frame > out.back().frame) out.push_back(b);
            }
        }
        run.clear();
        place.clear();
    };
    for (size_t i = 0; i < n; ++i) {
        if (!run.empty()) {
            // The usual interval around the beat: the median of those near it.
            const size_t lo = i - 1 >= reach ? i - 1 - reach : 0, hi = std::min(gaps.size(), i + reach);
            const double usual = medianOf(std::vector<double>(gaps.begin() + static_cast<std::ptrdiff_t>(lo),
                                                              gaps.begin() + static_cast<std::ptrdiff_t>(hi)));
            // Measured from the last beat kept, so a stumble left out does not disturb the count.
            // With a usual interval of 20000, a distance of 31000 gives 1.5 beats, while 9000
            // rounds to 0.5 and is left out below.
            const double steps = usual > 0.0 ? std::round(2.0 * (beats[i].frame - run.back().frame) / usual) / 2.0 : 0.0;
            if (steps >= 1.0 && steps <= 4.0) {
                run.push_back(beats[i]);
                place.push_back(place.back() + steps);
                continue;
            }
            // Half a beat or less after the one before: a stumble between
            // two beats, left out.
            if (steps < 1.0 && usual > 0.0) continue;
            // More than four beats away, or no usable interval: the count cannot be carried over,
            // so this beat opens a new run at place 0.
            finish();
        }
        run.push_back(beats[i]);
        place.push_back(0.0);
    }
    finish();
    beats.swap(out);
}

StretchAnalysis::StretchAnalysis(FrameReader reader, int sampleRate, int64_t firstFrame, int64_t count, int64_t leadIn,
                                 int64_t leadOut, const std::string& onsetMethod)
    : read(std::move(reader)), rate(sampleRate), first(firstFrame), end(firstFrame + std::max<int64_t>(0, count)),
      stop(end + std::max<int64_t>(0, leadOut)), at(firstFrame - std::max<int64_t>(0, leadIn)), tracker(sampleRate, onsetMethod), gate(sampleRate),
      onset(sampleRate, static_cast<double>(at)), chunk(static_cast<size_t>(1 << 15) * 2) {
    // The tracker and the onset strength both start at `at`, the first frame of the lead-in, so
    // their positions can be compared.
    tracker.restart(static_cast<double>(at));
    if (!tracker.valid() || count <= 0) {
        // With nothing to analyse, step() returns false at once and settle() is never reached.
        settled = finished = true;
        at = stop;
    }
}

// Each call handles one chunk of at most 32768 frames and returns true while there is more to do.
// The call after the last chunk only flushes the tracker and settles the result.
bool StretchAnalysis::step() {
    if (finished) return false;
    std::vector<HeardBeat> beats;
    if (at < stop) {
        const int64_t n = std::min<int64_t>(stop - at, static_cast<int64_t>(chunk.size() / 2));
        read(at, n, chunk.data());
        tracker.feed(chunk.data(), n, beats);
        onset.feed(chunk.data(), n);
        at += n;
    } else {
        // A little silence lets the last beats of the stretch come out.
        tracker.feedSilence(rate / 2, beats);
        finished = true;
    }
    for (const HeardBeat& b : beats) {
        // The gate is asked first so that its history takes in each beat, even one past the limit.
        // Until the result is settled, beats of the lead-out are kept as evidence.
        if (!gate.admit(b) || b.frame >= static_cast<double>(settled ? end : stop)) continue;
        if (settled) {
            if (out.empty() || b.frame > out.back().frame) out.push_back(b);
        } else {
            found.push_back(b);
        }
    }
    if (!settled && finished) settle();
    return !finished;
}

namespace {

// The weight of a placed beat for the plug-in's lock.
constexpr float placedConfidence = 0.5f;

}  // namespace

// Takes the circular mean of where aubio's beats fall between the placed ones, and shifts the grid
// if it is at least a quarter beat off. Averaging on the circle makes phases 0.95 and 0.05 meet at
// 0, not at 0.5. Both lists must be in rising order.
void moveOntoAubiosPhase(std::vector<HeardBeat>& placed, const std::vector<HeardBeat>& aubio) {
    double sumCos = 0.0, sumSin = 0.0;
    int count = 0;
    size_t k = 0;
    for (const HeardBeat& b : aubio) {
        while (k + 1 < placed.size() && placed[k + 1].frame <= b.frame) ++k;
        // Beats before the first or after the last placed one have no interval to be measured in.
        // For the rest the interval is positive, as it encloses the beat.
        if (k + 1 >= placed.size() || b.frame < placed[k].frame) continue;
        const double phase = (b.frame - placed[k].frame) / (placed[k + 1].frame - placed[k].frame);
        sumCos += std::cos(2.0 * M_PI * phase);
        sumSin += std::sin(2.0 * M_PI * phase);
        ++count;
    }
    if (count < 8) return;
    // The mean vector's length is 1 when all the phases agree and near 0 when they are scattered.
    const double length = std::hypot(sumCos, sumSin) / count;
    double shift = std::atan2(sumSin, sumCos) / (2.0 * M_PI);
    if (shift < 0.0) shift += 1.0;
    // A shift of 0.1 or 0.9 means both grids mark the same beats, so the placed positions stand;
    // 0.5 means the off-beat, and the grid moves.
    if (length < 0.2 || shift < 0.25 || shift > 0.75) return;
    // Going forward, each beat still sees its neighbour's old position. The last has no interval
    // to move by, so it is removed afterwards.
    for (size_t i = 0; i + 1 < placed.size(); ++i) placed[i].frame += shift * (placed[i + 1].frame - placed[i].frame);
    placed.pop_back();
}

void StretchAnalysis::settle() {
    // Our own beats, placed over the whole stretch at its tempo, on aubio's
    // phase; aubio's own, steadied, where the stretch is too short for a
    // tempo of its own (about ten seconds).
    std::vector<HeardBeat> placed;
    // The period is in steps of the onset strength, not in frames; frameOf() and stepOf() convert
    // between the two.
    const double period = beatPeriod(onset.values(), onset.stepsPerSecond());
    for (double b : placeBeats(onset.values(), period, onset.stepsPerSecond())) {
        placed.push_back(HeardBeat{onset.frameOf(b), placedConfidence});
    }
    if (placed.size() >= 8) {
        // Compares in frames, whereas onOnePhase() works in steps, hence the conversion there and
        // back.
        moveOntoAubiosPhase(placed, found);
        // Then on one phase, the kicks', where they say clearly.
        std::vector<double> steps;
        for (const HeardBeat& b : placed) steps.push_back(onset.stepOf(b.frame));
        placed.clear();
        for (double b : onOnePhase(steps, onset.values(), onset.lowValues(), onset.stepsPerSecond())) {
            placed.push_back(HeardBeat{onset.frameOf(b), placedConfidence});
        }
        found.swap(placed);
    } else {
        // Filling comes first, so that the beats added at the front are smoothed along with the
        // others.
        fillLeadingBeats(found, static_cast<double>(first));
        steadyBeatGrid(found);
    }
    // The lead-in's beats served to settle the tracker; before the stretch,
    // only the one just ahead of its first frame is kept.
    size_t keep = 0;
    while (keep + 1 < found.size() && found[keep + 1].frame <= static_cast<double>(first)) ++keep;
    if (keep < found.size() && found[keep].frame < static_cast<double>(first)) {
        const double gap = keep + 1 < found.size() ? found[keep + 1].frame - found[keep].frame : 0.0;
        // With beats 20000 frames apart, one 4000 before the stretch is kept and one 6000 before
        // it is dropped. A lone beat has a gap of 0 and is dropped.
        if (static_cast<double>(first) - found[keep].frame > 0.25 * gap) ++keep;
    }
    // And after it, none: the lead-out served as evidence.
    size_t last = found.size();
    while (last > keep && found[last - 1].frame >= static_cast<double>(end)) --last;
    out.assign(found.begin() + static_cast<std::ptrdiff_t>(keep), found.begin() + static_cast<std::ptrdiff_t>(last));
    found.clear();
    settled = true;
}

std::vector<HeardBeat> findBeats(const FrameReader& read, int sampleRate, int64_t first, int64_t count, int64_t leadIn,
                                 int64_t leadOut, const std::string& onsetMethod) {
    StretchAnalysis analysis(read, sampleRate, first, count, leadIn, leadOut, onsetMethod);
    while (analysis.step()) {
    }
    return analysis.beats();
}

// Clamps the stretch to the clip and limits lead-in and lead-out to the audio there is around it.
// In a clip of 1000 frames, a start at 1200 becomes 1000 with a count of 0, which gives no beats.
std::vector<HeardBeat> findBeats(const AudioClip& clip, int64_t first, int64_t count, const std::string& onsetMethod) {
    const int64_t total = clip.frameCount();
    first = std::max<int64_t>(0, std::min(first, total));
    count = std::min(count, total - first);
    const int64_t leadIn = std::min<int64_t>(first, std::llround(leadInSeconds * clip.sampleRate));
    auto read = [&clip](int64_t from, int64_t frames, float* stereo) {
        for (int64_t i = 0; i < frames; ++i) {
            const int64_t f = from + i;
            const bool inside = f >= 0 && f < clip.frameCount();
            stereo[i * 2] = inside ? clip.samples[static_cast<size_t>(f) * 2] : 0.0f;
            stereo[i * 2 + 1] = inside ? clip.samples[static_cast<size_t>(f) * 2 + 1] : 0.0f;
        }
    };
    const int64_t leadOut = std::min<int64_t>(total - first - count, std::llround(leadOutSeconds * clip.sampleRate));
    return findBeats(read, clip.sampleRate, first, count, leadIn, leadOut, onsetMethod);
}

LiveBeatTracker::LiveBeatTracker(int sampleRate, const std::string& onsetMethod)
    : rate(sampleRate), gate(sampleRate), tracker(sampleRate, onsetMethod) {
    // Remembered here because the worker recreates the tracker as it runs; other threads must not
    // ask the tracker itself.
    trackerValid = tracker.valid();
    if (trackerValid) worker = std::thread([this] { work(); });
}

LiveBeatTracker::~LiveBeatTracker() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Set under the mutex so the worker cannot miss it between testing its condition and going
        // to sleep. Audio still queued is not analysed.
        stopping = true;
    }
    wake.notify_one();
    // Releases a thread waiting in settle().
    idle.notify_all();
    if (worker.joinable()) worker.join();
}

// Call with the mutex held. The new stream begins at `end`, so the block that led here is not
// queued. Marking the emptied prediction as new makes takePredicted() hand it out, which replaces
// the old stream's beats at the caller.
void LiveBeatTracker::startAfresh(int64_t end) {
    pending.clear();
    pendingGap = 0;
    pendingStart = static_cast<double>(end);
    restartPending = true;
    found.clear();
    prediction.clear();
    predictionNew = true;
    lastEnd = end;
}

// Takes a block whose last frame is just before `end` and queues only what was not heard yet, so
// blocks may overlap. With the last end at 9000, a block of 4096 ending at 10000 adds its final
// 1000 frames. Returns true when the stream was started afresh, as on the first call. `lastEnd` is
// read outside the lock, so calls must not overlap.
bool LiveBeatTracker::hear(const float* stereo, int64_t frames, int64_t end) {
    if (!trackerValid || frames < 0) return false;
    const int64_t longestGap = static_cast<int64_t>(longestGapSeconds * rate);
    int64_t fresh = lastEnd < 0 ? -1 : end - lastEnd;
    bool restarted = false;
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (fresh < 0 || fresh > frames + longestGap) {
            // A new stream: its history before `end` is unknown, so it starts here.
            restarted = true;
        } else if (fresh == 0) {
            return false;
        } else if (pending.size() / 2 > static_cast<size_t>(longestBacklogSeconds * rate)) {
            restarted = true;  // the worker cannot keep up
        }
        if (restarted) {
            startAfresh(end);
        } else {
            const int64_t taken = std::min(fresh, frames);
            // `pendingStart` belongs to the first queued frame, a leading gap included, so it is
            // set only while the queue is empty.
            if (pending.empty() && pendingGap == 0) pendingStart = static_cast<double>(end - fresh);
            if (taken < fresh) {
                // The worker feeds `pendingGap` ahead of the audio, so it can only stand for a gap
                // at the front; a later one is written into the queue as zeros.
                if (pending.empty()) {
                    pendingGap += fresh - taken;
                } else {
                    pending.insert(pending.end(), static_cast<size_t>(fresh - taken) * 2, 0.0f);
                }
            }
            pending.insert(pending.end(), stereo + (frames - taken) * 2, stereo + frames * 2);
            lastEnd = end;
        }
    }
    wake.notify_one();
    return restarted;
}

void LiveBeatTracker::take(std::vector<HeardBeat>& out) {
    std::lock_guard<std::mutex> hold(mutex);
    out.insert(out.end(), found.begin(), found.end());
    found.clear();
}

void LiveBeatTracker::settle() {
    if (!trackerValid) return;
    std::unique_lock<std::mutex> hold(mutex);
    // An empty queue is not enough: the worker empties it before it analyses, and `busy` covers
    // that time.
    idle.wait(hold, [this] { return stopping || (!busy && pending.empty() && pendingGap == 0 && !restartPending); });
}

// Returns true once for each new prediction, which may be empty after a fresh start; otherwise
// `predicted` is left alone.
bool LiveBeatTracker::takePredicted(std::vector<HeardBeat>& predicted) {
    std::lock_guard<std::mutex> hold(mutex);
    if (!predictionNew) return false;
    predicted = prediction;
    predictionNew = false;
    return true;
}

void LiveBeatTracker::work() {
    std::vector<float> batch;
    std::vector<HeardBeat> beats;
    for (;;) {
        int64_t gap = 0;
        bool restart = false;
        double start = 0.0;
        {
            std::unique_lock<std::mutex> hold(mutex);
            wake.wait(hold, [this] { return stopping || !pending.empty() || pendingGap > 0 || restartPending; });
            if (stopping) return;
            // The swap keeps the lock short and reuses both buffers; the clear() after it drops
            // the previous batch's audio, which the swap put into the queue.
            batch.swap(pending);
            pending.clear();
            gap = pendingGap;
            pendingGap = 0;
            restart = restartPending;
            restartPending = false;
            start = pendingStart;
            // Set under the same lock that empties the queue, so settle() never sees an idle
            // worker with audio in hand.
            busy = true;
        }
        if (restart || !grid) {
            tracker.restart(start);
            // The gate's history holds frames and confidences of the old stream, which would
            // misjudge the new one.
            gate = BeatGate(rate);
            grid = std::make_unique<LiveBeatGrid>(rate, start);
        }
        beats.clear();
        const int64_t frames = static_cast<int64_t>(batch.size() / 2);
        // The gap goes in before the audio, the order hear() counts on, and the grid below gets
        // the same so both stay on the same frames.
        tracker.feedSilence(gap, beats);
        tracker.feed(batch.data(), frames, beats);
        grid->feedSilence(gap);
        grid->feed(batch.data(), frames);
        size_t kept = 0;
        for (const HeardBeat& b : beats) {
            if (gate.admit(b)) beats[kept++] = b;
        }
        beats.resize(kept);
        const bool predicted = grid->analyse();
        {
            std::lock_guard<std::mutex> hold(mutex);
            // If hear() started afresh during the analysis, these beats belong to the old stream
            // and are dropped.
            if (!restartPending) {
                found.insert(found.end(), beats.begin(), beats.end());
                if (predicted) {
                    prediction = grid->predicted();
                    predictionNew = true;
                }
            }
            busy = false;
        }
        idle.notify_all();
    }
}

}  // namespace qx
