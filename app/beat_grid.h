// A whole-stretch beat tracker of our own for `render`, which may look
// ahead: an onset strength of the audio (the rise of its log spectrum), the
// beat's period from the strength's autocorrelation with a metrical check,
// and the beats placed by dynamic programming over the strength at that
// period. aubio's tracker prefers periods near 120 beats a minute and holds a
// period that is a whole number of its hops: on fast music it settles on a
// period of one and a half beats, and on others it drifts through the phase.
#pragma once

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
    // The stream frame value i stands for.
    double frameOf(double i) const;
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
    std::vector<float> strength;
};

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

}  // namespace qx
