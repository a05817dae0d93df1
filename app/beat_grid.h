// A whole-stretch beat tracker of our own for `render`, which may look
// ahead: an onset strength of the audio (the rise of its log spectrum), the
// beat's period from the strength's autocorrelation with a metrical check,
// and the beats placed by dynamic programming over the strength at that
// period. aubio's tracker prefers periods near 120 beats a minute and holds a
// period that is a whole number of its hops: on fast music it settles on a
// period of one and a half beats, and on others it drifts through the phase.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

// The onset strength of a stream of stereo frames, one value a hop.
class OnsetStrength {
public:
    OnsetStrength(int sampleRate, double firstFrame);
    ~OnsetStrength();
    OnsetStrength(const OnsetStrength&) = delete;
    OnsetStrength& operator=(const OnsetStrength&) = delete;

    bool valid() const { return vocoder != nullptr; }
    void feed(const float* stereo, int64_t frames);
    const std::vector<float>& values() const { return strength; }
    // The rise of the energy from 40 to 120 Hz, one value a hop: the kick drums.
    const std::vector<float>& lowValues() const { return lowStrength; }
    // The rise of the energy from 2 to 5 kHz, one value a hop: among others,
    // the click of a kick drum's beater.
    const std::vector<float>& clickValues() const { return clickStrength; }
    // The stream frame value i stands for.
    double frameOf(double i) const;
    // The value (fractional) that stands for a stream frame.
    double stepOf(double frame) const;
    double stepsPerSecond() const { return static_cast<double>(rate) / hop; }

private:
    int rate;
    int hop = 256;
    int window = 1024;
    double first;
    void* vocoder = nullptr;  // aubio_pvoc_t
    void* input = nullptr;    // fvec_t of one hop
    void* spectrum = nullptr; // cvec_t
    int filled = 0;
    std::vector<float> previous;
    double previousLow = 0.0;
    double previousClick = 0.0;
    std::vector<float> strength;
    std::vector<float> lowStrength;
    std::vector<float> clickStrength;
};

// The largest of `values` within `reach` steps of `at` (rounded), and 0 when
// they are all lower (the onset strengths are never negative).
template <typename T>
double largestNear(const std::vector<T>& values, double at, long reach) {
    const long centre = std::lround(at);
    double best = 0.0;
    for (long i = centre - reach; i <= centre + reach; ++i) {
        if (i >= 0 && static_cast<size_t>(i) < values.size()) best = std::max(best, static_cast<double>(values[static_cast<size_t>(i)]));
    }
    return best;
}

// The beat's period in steps of `onset` (0 when there is too little): the lag
// between 70 and 200 beats a minute whose comb of whole multiples (1 to 4
// periods) and half period correlates best. The whole multiples single out
// the beat against a period of one and a half or three beats, which lines up
// with the subdivisions but not with the accents two beats apart.
double beatPeriod(const std::vector<float>& onset, double stepsPerSecond);

// The beats (in steps, fractional) that best follow `onset` at about
// `period` steps: each beat is where the strength is high, the interval to
// the one before as near the period as can be (dynamic programming over the
// whole stretch, the period allowed to wander slowly, for tempo changes).
std::vector<double> placeBeats(const std::vector<float>& onset, double period, double stepsPerSecond);

// How one stretch of beats that keep one count was put on its phase.
struct PhaseGroup {
    size_t first = 0, last = 0;  // the stretch, indices into the beats given
    double kicks = 0.0;   // the kicks' evidence (a t statistic) for the half of the count chosen against the other
    double onsets = 0.0;  // the same over the whole band (negative: the loudest onsets are off the chosen half)
    bool shifted = false; // some of its runs were moved onto the chosen phase
    bool decided = false; // the evidence was clear, so the group is on one phase
};

// Puts beats placed at about one period (placeBeats) on one phase, and that
// phase on the kicks. Where a snare or guitar on every "and" is louder than
// the kicks, the placed beats slide half a beat onto the off-beat for a part
// of a song and back. The beats are cut into runs of steady intervals; runs
// linked across a slide (the next one a whole number of beats or half a beat
// on from where the one before would go; for beats slow enough to be at half
// time, a quarter too) share one count. Each such group takes the half of its
// count that the kicks favour (the energy from 40 to 120 Hz: kick drums sound
// on the beat), and at half time first the half of the beat they favour (or,
// where they do not say, that all the onsets favour more clearly still). A
// group where the evidence is weak stays as it was placed; the others are
// moved onto their phase, the slides between their runs filled in at the
// group's period. `groups`, when given, says how each group was decided.
std::vector<double> onOnePhase(const std::vector<double>& beats, const std::vector<float>& onset,
                               const std::vector<float>& low, double stepsPerSecond,
                               std::vector<PhaseGroup>* groups = nullptr);

}  // namespace qx
