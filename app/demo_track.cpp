#include "app/demo_track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace qx {

namespace {

constexpr double rate = demoSampleRate;
constexpr double beatSeconds = 60.0 / demoBeatsPerMinute;
constexpr double barSeconds = 4.0 * beatSeconds;
constexpr double twoPi = 6.283185307179586;

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A small deterministic noise source: the track is the same on every run.
class Noise {
public:
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(state)) * (1.0f / 2147483648.0f);
    }

private:
    uint32_t state = 0x51a7u;
};

// Residual that removes the step of a naive sawtooth (band-limits it enough
// for pads and bass at these pitches).
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Track {
    std::vector<float> left, right;
    explicit Track(size_t n) : left(n, 0.0f), right(n, 0.0f) {}
};

// Samples [lo, hi) of a track, written by one thread: a note that begins
// before lo is played from its start (its state runs on) but adds only from
// lo, so every sample gets the same additions in the same order whatever the
// window.
struct Bus {
    float* left;
    float* right;
    size_t n, lo, hi;
    Bus(Track& t, size_t from, size_t to) : left(t.left.data()), right(t.right.data()), n(t.left.size()), lo(from), hi(to) {}
    explicit Bus(Track& t) : Bus(t, 0, t.left.size()) {}
    size_t size() const { return n; }
    size_t end() const { return hi; }
    void add(size_t i, float value, float pan) {  // pan -1 left .. 1 right
        if (i < lo || i >= hi) return;
        left[i] += value * (1.0f - pan) * 0.5f * 1.41421356f;
        right[i] += value * (1.0f + pan) * 0.5f * 1.41421356f;
    }
};

// exp(-k t) sample by sample, by one multiplication each.
class Decay {
public:
    explicit Decay(double perSecond) : factor(std::exp(-perSecond / rate)) {}
    double next() {
        double v = value;
        value *= factor;
        return v;
    }

private:
    double value = 1.0;
    double factor;
};

// sin and cos of a steadily turning phase, by rotation.
class Rotor {
public:
    explicit Rotor(double hz) : stepCos(std::cos(twoPi * hz / rate)), stepSin(std::sin(twoPi * hz / rate)) {}
    void next() {
        double c = cosine * stepCos - sine * stepSin;
        sine = sine * stepCos + cosine * stepSin;
        cosine = c;
    }
    double sine = 0.0, cosine = 1.0;

private:
    double stepCos, stepSin;
};

size_t at(double seconds) { return static_cast<size_t>(std::max(0.0, seconds) * rate); }

// Chords: A minor, F major, C major, G major, one per bar.
const int chordNotes[4][3] = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}};
const int bassRoots[4] = {33, 29, 36, 31};
const int leadNotes[4][4] = {{69, 72, 76, 79}, {69, 72, 77, 81}, {67, 72, 76, 79}, {67, 71, 74, 79}};

void pad(Bus& bus, int midi, double start, double length, float amp) {
    const double attack = 0.25, release = 0.6;
    size_t from = at(start), to = std::min(bus.end(), at(start + length + release));
    if (to <= bus.lo) return;
    const double detune[3] = {-0.08, 0.0, 0.07};
    const float pans[3] = {-0.6f, 0.0f, 0.6f};
    for (int v = 0; v < 3; ++v) {
        double hz = noteHz(midi) * std::pow(2.0, detune[v] / 12.0);
        double dt = hz / rate, phase = 0.37 * v;
        float low = 0.0f, band = 0.0f;  // state-variable low-pass, about 1.4 kHz
        const float f = static_cast<float>(2.0 * std::sin(M_PI * 1400.0 / rate)), q = 0.9f;
        for (size_t i = from; i < to; ++i) {
            double t = (i - from) / rate;
            double env = t < attack ? t / attack : (t < length ? 1.0 : std::max(0.0, 1.0 - (t - length) / release));
            double saw = 2.0 * phase - 1.0 - polyBlep(phase, dt);
            phase += dt;
            if (phase >= 1.0) phase -= 1.0;
            low += f * band;
            float high = static_cast<float>(saw) - low - q * band;
            band += f * high;
            bus.add(i, low * static_cast<float>(env) * amp, pans[v]);
        }
    }
}

void bass(Bus& bus, int midi, double start, double length, float amp) {
    size_t from = at(start), to = std::min(bus.end(), at(start + length + 0.05));
    if (to <= bus.lo) return;
    double hz = noteHz(midi), dt = hz / rate, phase = 0.0;
    Decay decay(3.0);
    Rotor rotor(hz);
    for (size_t i = from; i < to; ++i) {
        double t = (i - from) / rate;
        double env = std::min(1.0, t / 0.005) * decay.next() * (t < length ? 1.0 : std::max(0.0, 1.0 - (t - length) / 0.05));
        double saw = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        double sine = rotor.sine;
        rotor.next();
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        double tone = std::tanh(1.6f * static_cast<float>(sine + 0.25 * saw));
        bus.add(i, static_cast<float>(tone * env) * amp, 0.0f);
    }
}

void pluck(Bus& bus, int midi, double start, float amp, float pan) {
    size_t from = at(start), to = std::min(bus.end(), at(start + 0.6));
    if (to <= bus.lo) return;
    Rotor rotor(noteHz(midi));
    Decay body(7.0), second(12.0), third(20.0);
    for (size_t i = from; i < to; ++i) {
        double t = (i - from) / rate;
        double env = std::min(1.0, t / 0.003) * body.next();
        double sp = rotor.sine, cp = rotor.cosine;
        rotor.next();
        // sin 2p and sin 3p from sin p and cos p
        double tone = sp + 0.3 * (2.0 * sp * cp) * second.next() + 0.12 * (sp * (3.0 - 4.0 * sp * sp)) * third.next();
        bus.add(i, static_cast<float>(tone * env) * amp, pan);
    }
}

// A bright, short chord hit: an unfiltered sawtooth that dies in a fifth of a second.
void stab(Bus& bus, int midi, double start, float amp) {
    size_t from = at(start), to = std::min(bus.end(), at(start + 0.25));
    if (to <= bus.lo) return;
    double hz = noteHz(midi), dt = hz / rate, phase = 0.0;
    Decay decay(14.0);
    for (size_t i = from; i < to; ++i) {
        double t = (i - from) / rate;
        double env = std::min(1.0, t / 0.002) * decay.next();
        double saw = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        bus.add(i, static_cast<float>(saw * env) * amp, 0.0f);
    }
}

void kick(Bus& bus, double start, float amp) {
    size_t from = at(start), to = std::min(bus.end(), at(start + 0.45));
    if (to <= bus.lo) return;
    double phase = 0.0;
    Decay sweep(28.0), body(7.0), snap(400.0);
    for (size_t i = from; i < to; ++i) {
        double t = (i - from) / rate;
        double hz = 48.0 + 110.0 * sweep.next();
        phase += twoPi * hz / rate;
        double env = body.next() * std::min(1.0, t / 0.002);
        double click = snap.next() * 0.4;
        bus.add(i, static_cast<float>((std::sin(phase) + click) * env) * amp, 0.0f);
    }
}

void snare(Bus& bus, Noise& noise, double start, float amp) {
    size_t from = at(start), to = std::min(bus.end(), at(start + 0.3));
    if (to <= bus.lo) return;
    float previous = 0.0f;
    Rotor tone(190.0);
    Decay toneDecay(30.0), noiseDecay(16.0);
    for (size_t i = from; i < to; ++i) {
        float n = noise.next();
        float bright = n - 0.6f * previous;
        previous = n;
        double body = tone.sine * toneDecay.next();
        tone.next();
        double env = noiseDecay.next();
        bus.add(i, static_cast<float>((0.7 * bright * env + 0.6 * body)) * amp, 0.1f);
    }
}

void hat(Bus& bus, Noise& noise, double start, double decay, float amp, float pan) {
    size_t from = at(start), to = std::min(bus.end(), at(start + 6.0 / decay));
    if (to <= bus.lo) return;
    float x1 = 0.0f, x2 = 0.0f;
    Decay fade(decay);
    for (size_t i = from; i < to; ++i) {
        float n = noise.next();
        float high = n - 2.0f * x1 + x2;  // second difference: only the top octaves
        x2 = x1;
        x1 = n;
        bus.add(i, high * static_cast<float>(fade.next()) * 0.25f * amp, pan);
    }
}

// Stereo echo at a dotted eighth, for the pads and the lead.
void echo(const Bus& send, Bus& out, float feedback, float mix) {
    const size_t delay = at(beatSeconds * 0.75);
    std::vector<float> l(send.size(), 0.0f), r(send.size(), 0.0f);
    for (size_t i = 0; i < send.size(); ++i) {
        float inL = send.left[i], inR = send.right[i];
        float dl = i >= delay ? l[i - delay] : 0.0f, dr = i >= delay ? r[i - delay] : 0.0f;
        l[i] = inR + dr * feedback;  // ping-pong: each repeat crosses over
        r[i] = inL + dl * feedback;
        out.left[i] += inL + dl * mix;
        out.right[i] += inR + dr * mix;
    }
}

// Every bar's notes, each into its bus (within the bus's window).
void playBars(Bus& drums, Noise& noise, Bus& tonal, Bus& spacious) {
    using S = DemoSections;
    for (int bar = 0; bar < demoBars; ++bar) {
        const double t0 = bar * barSeconds;
        const int chord = bar % 4;
        const bool intro = bar < S::groove, groove = bar >= S::groove && bar < S::build;
        const bool build = bar >= S::build && bar < S::peak, peak = bar >= S::peak && bar < S::breakdown;
        const bool breakdown = bar >= S::breakdown && bar < S::reprise;
        const bool reprise = bar >= S::reprise && bar < S::ending, ending = bar >= S::ending;
        // Stop-time bars in the peak: the band hits together on one, on the
        // "and" of two and on four, with silence between, dry (no echo), so
        // each hit lands out of a quiet frame.
        const bool stopTime = peak && (bar % 8 == 7);
        const double hits[3] = {0.0, 1.5 * beatSeconds, 3.0 * beatSeconds};

        // Chords: a slow swell in the intro, sustained pads elsewhere.
        float padLevel = intro ? 0.004f + 0.002f * bar : groove || reprise ? 0.05f : build ? 0.06f : peak ? 0.075f : breakdown ? 0.016f : 0.04f;
        if (intro && bar < 2) padLevel = 0.0015f * (bar + 1);
        if (stopTime) {
            for (double h : hits) {
                for (int v = 0; v < 3; ++v) {
                    for (int octave = 0; octave < 3; ++octave) stab(tonal, chordNotes[chord][v] + 12 * octave, t0 + h, 0.1f);
                }
            }
        } else if (ending) {
            if (bar == S::ending) {
                for (int v = 0; v < 3; ++v) pad(spacious, chordNotes[0][v], t0, 3.0 * barSeconds, 0.045f);
            }
        } else {
            for (int v = 0; v < 3; ++v) pad(spacious, chordNotes[chord][v], t0, barSeconds - 0.05, padLevel);
        }

        // Bass: eighths on the root with an octave push, long notes in the breakdown.
        if (groove || build || peak || reprise) {
            if (stopTime) {
                for (double h : hits) bass(tonal, bassRoots[chord] + 12, t0 + h, 0.2, 0.5f);
            } else {
                const float level = peak ? 0.34f : 0.26f;
                for (int e = 0; e < 8; ++e) {
                    int midi = bassRoots[chord] + ((e == 3 || e == 6) ? 12 : 0);
                    bass(tonal, midi, t0 + e * beatSeconds * 0.5, beatSeconds * 0.42, level);
                }
            }
        } else if (breakdown) {
            bass(tonal, bassRoots[chord], t0, barSeconds * 0.9, 0.05f);
        } else if (ending && bar == S::ending) {
            bass(tonal, bassRoots[0], t0, 1.5, 0.35f);
        }

        // Lead arpeggio: sixteenths over the chord in the build, peak and reprise;
        // a sparse echo of it in the breakdown.
        if (build || (peak && !stopTime) || reprise || breakdown) {
            const float level = peak ? 0.11f : breakdown ? 0.02f : 0.08f;
            const int step = breakdown ? 2 : 1;
            for (int s = 0; s < 16; s += step) {
                int note = leadNotes[chord][(s * 3 + s / 4) % 4] + (peak && s % 8 == 6 ? 12 : 0);
                pluck(spacious, note, t0 + s * beatSeconds * 0.25, level * (s % 4 == 0 ? 1.0f : 0.7f), -0.3f);
            }
        }

        // Drums.
        if (intro && bar >= 4) {
            for (int e = 0; e < 8; ++e) hat(drums, noise, t0 + e * beatSeconds * 0.5, 90.0, 0.02f + 0.008f * (bar - 4), 0.4f);
        }
        if (groove || build || peak || reprise) {
            const float level = peak ? 1.0f : 0.8f;
            if (stopTime) {
                for (double h : hits) {
                    kick(drums, t0 + h, 0.5f);
                    snare(drums, noise, t0 + h, 1.0f);
                    hat(drums, noise, t0 + h, 10.0, 1.2f, -0.2f);
                }
            } else {
                for (int b = 0; b < 4; ++b) kick(drums, t0 + b * beatSeconds, 0.9f * level);
                if (groove && bar % 2 == 1) kick(drums, t0 + 3.5 * beatSeconds, 0.5f * level);
                snare(drums, noise, t0 + beatSeconds, 0.45f * level);
                snare(drums, noise, t0 + 3.0 * beatSeconds, 0.45f * level);
                for (int e = 0; e < 8; ++e) {
                    bool off = e % 2 == 1;
                    if ((build || peak) && off) {
                        hat(drums, noise, t0 + e * beatSeconds * 0.5, 14.0, 0.35f * level, 0.35f);
                    } else {
                        hat(drums, noise, t0 + e * beatSeconds * 0.5, 70.0, (off ? 0.3f : 0.2f) * level, 0.35f);
                    }
                }
                if (peak && bar % 4 == 0) hat(drums, noise, t0, 2.5, 0.8f, -0.2f);  // crash
            }
            if (bar == S::peak - 1) {  // snare roll into the peak
                for (int s = 8; s < 16; ++s) snare(drums, noise, t0 + s * beatSeconds * 0.25, 0.15f + 0.05f * (s - 8));
            }
        }
        if (ending && bar == S::ending) {
            kick(drums, t0, 1.0f);
            hat(drums, noise, t0, 2.0, 0.9f, -0.2f);
        }
    }

}

}  // namespace

void synthesiseDemoTrack(AudioClip& clip) {
    const double tail = 3.0;
    const size_t n = at(demoBars * barSeconds + tail);
    Track drums(n), tonal(n), spacious(n);

    // The drums (their noise runs through the whole track) on one thread;
    // the rest, most of the work, in stretches of time on several threads.
    // Each sample gets the same sums as when one thread plays everything.
    const int stretches = 8;
    std::vector<std::thread> players;
    players.emplace_back([&] {
        Noise noise;
        Bus mine(drums), none(tonal, 0, 0), neither(spacious, 0, 0);
        playBars(mine, noise, none, neither);
    });
    for (int k = 0; k < stretches; ++k) {
        players.emplace_back([&, k] {
            Noise noise;
            const size_t from = n * k / stretches, to = n * (k + 1) / stretches;
            Bus none(drums, 0, 0), bass(tonal, from, to), pads(spacious, from, to);
            playBars(none, noise, bass, pads);
        });
    }
    for (std::thread& t : players) t.join();

    Track mixed(n);
    Bus mix(mixed);
    echo(Bus(spacious), mix, 0.35f, 0.45f);
    // Summed, measured and limited in stretches too (each sample on its own).
    std::vector<float> peaks(stretches, 1e-9f);
    auto inStretches = [&](auto work) {
        std::vector<std::thread> threads;
        for (int k = 0; k < stretches; ++k) threads.emplace_back(work, k, n * k / stretches, n * (k + 1) / stretches);
        for (std::thread& t : threads) t.join();
    };
    inStretches([&](int k, size_t from, size_t to) {
        float peakLevel = 1e-9f;
        for (size_t i = from; i < to; ++i) {
            mix.left[i] += drums.left[i] + tonal.left[i];
            mix.right[i] += drums.right[i] + tonal.right[i];
            peakLevel = std::max(peakLevel, std::max(std::fabs(mix.left[i]), std::fabs(mix.right[i])));
        }
        peaks[static_cast<size_t>(k)] = peakLevel;
    });
    const float peakLevel = *std::max_element(peaks.begin(), peaks.end());
    // A gentle limiter keeps the peak section loud without clipping.
    const float drive = 2.0f / peakLevel;
    const float norm = 0.89f / std::tanh(2.0f);
    clip.sampleRate = demoSampleRate;
    clip.samples.resize(n * 2);
    inStretches([&](int, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            clip.samples[i * 2] = std::tanh(mix.left[i] * drive) * norm;
            clip.samples[i * 2 + 1] = std::tanh(mix.right[i] * drive) * norm;
        }
    });
}

}  // namespace qx
