/*
 * Turns recipes of notes into audio with a matching list of beat times. A recipe appends its notes
 * bar by bar in beats, the tempo map turns beats into seconds, and renderNote adds each note to
 * one mono mix, which is then scaled and copied to both channels. The beat list comes from the
 * same tempo map, so it agrees with the sound. Randomness comes from two generators with fixed
 * seeds, one for loudness and one for the sounds; the order of the draws is therefore part of the
 * result, and the same name and length give the same samples. The demo track takes a separate path
 * through its own synthesiser.
 */
#include "app/rhythm_tracks.h"

#include "app/demo_track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace qx {

namespace {

constexpr int rate = 44100;
constexpr double twoPi = 6.283185307179586;

enum class Voice { kick, snare, clap, closedHat, openHat, shaker, bass, pad };

// The recipes fill this by position, so the order of the fields matters. Drum notes leave the last
// two at zero, and their voices set their own duration.
struct Note {
    double beat;          // where, in beats from the start
    Voice voice;
    float gain;
    int midi = 0;         // bass and pad
    double length = 0.0;  // beats (bass and pad)
};

// How beats map to time: a steady tempo or a linear ramp over the track.
struct TempoMap {
    double startBpm = 120.0, endBpm = 120.0, rampSeconds = 1.0;

    // The inverse of beatsIn(): the positive root of c*t*t + startBpm*t = 60*beat. For 100 to 140
    // BPM over 60 s, c is 1/3, and beat 120 gives (-100 + sqrt(19600)) / (2/3) = 60 s.
    double seconds(double beat) const {
        // A steady tempo makes c zero, and the formula below would divide by it.
        if (startBpm == endBpm) return beat * 60.0 / startBpm;
        const double c = (endBpm - startBpm) / (2.0 * rampSeconds);
        return (-startBpm + std::sqrt(startBpm * startBpm + 4.0 * c * 60.0 * beat)) / (2.0 * c);
    }
    // The tempo summed over time: 60 s of the ramp from 100 to 140 BPM hold (6000 + 1200) / 60 =
    // 120 beats. The ramp is not held at `endBpm`; past `rampSeconds` it goes on at the same
    // slope.
    double beatsIn(double secondsLong) const {
        return (startBpm * secondsLong + (endBpm - startBpm) * secondsLong * secondsLong / (2.0 * rampSeconds)) / 60.0;
    }
};

// A linear congruential generator: the same seed repeats the same sequence, and the unsigned
// product wraps at 32 bits by design of the method.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed) {}
    float next() {
        state = state * 1664525u + 1013904223u;
        // Read as signed and divided by 2^31, the state becomes a value from -1 to 1.
        return static_cast<float>(static_cast<int32_t>(state)) * (1.0f / 2147483648.0f);
    }

private:
    uint32_t state;
};

// Note 69 is 440 Hz and twelve steps double the pitch, so note 33 is 55 Hz.
double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Adds one note to the mono mix at `start` seconds, `hold` seconds long.
void renderNote(std::vector<float>& mix, const Note& n, double start, double hold, Noise& noise) {
    const int64_t first = std::llround(start * rate);
    // Adds, so that overlapping notes sum, and drops samples outside the mix, so a tail that runs
    // past the end of the track is cut there.
    auto put = [&](int64_t i, double v) {
        const int64_t at = first + i;
        if (at >= 0 && at < static_cast<int64_t>(mix.size())) mix[static_cast<size_t>(at)] += static_cast<float>(v * n.gain);
    };
    switch (n.voice) {
    case Voice::kick: {
        double phase = 0.0;
        for (int64_t i = 0; i < rate * 4 / 10; ++i) {
            const double t = static_cast<double>(i) / rate;
            // The pitch drops from 130 Hz towards 45 Hz. Because it changes, the phase is summed
            // sample by sample; sin(twoPi * hz * t) would give a different pitch curve.
            const double hz = 45.0 + 85.0 * std::exp(-t / 0.035);
            phase += twoPi * hz / rate;
            double v = std::sin(phase) * std::exp(-t / 0.16);
            // A click of noise over the first 147 samples (about 3 ms), fading in a straight line
            // to zero.
            if (i < rate / 300) v += 0.4 * noise.next() * (1.0 - static_cast<double>(i) * 300.0 / rate);
            put(i, v);
        }
        break;
    }
    case Voice::snare:
    case Voice::clap: {
        const bool clap = n.voice == Voice::clap;
        double low = 0.0;
        for (int64_t i = 0; i < rate / 4; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double white = noise.next();
            // `low` follows the noise slowly, so `white - low` below keeps its upper part.
            low += 0.35 * (white - low);
            double body = clap ? 0.0 : 0.5 * std::sin(twoPi * 185.0 * t) * std::exp(-t / 0.04);
            double env = std::exp(-t / (clap ? 0.06 : 0.09));
            // Three pulses 10 ms apart, the level swinging between 1.0 and 0.2. At 30 ms the
            // cosine is back at 1, so the plain decay takes over without a jump.
            if (clap && t < 0.03) env *= 0.6 + 0.4 * std::cos(twoPi * t / 0.01);
            put(i, 0.55 * (white - low) * env + body);
        }
        break;
    }
    case Voice::closedHat:
    case Voice::openHat:
    case Voice::shaker: {
        const double decay = n.voice == Voice::openHat ? 0.14 : n.voice == Voice::shaker ? 0.025 : 0.035;
        double previous = 0.0, previous2 = 0.0;
        // After six decay times about 0.25% of the level is left, so the cut is hardly heard. A
        // closed hat lasts 9261 samples.
        const int64_t length = std::llround(decay * 6.0 * rate);
        for (int64_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double white = noise.next();
            const double high = white - 2.0 * previous + previous2;  // second difference: bright
            // The older value has to be saved before `previous` is overwritten.
            previous2 = previous;
            previous = white;
            double attack = n.voice == Voice::shaker ? std::min(1.0, t / 0.008) : 1.0;
            put(i, 0.22 * high * std::exp(-t / decay) * attack);
        }
        break;
    }
    case Voice::bass: {
        const double hz = noteHz(n.midi);
        double phase = 0.0, filtered = 0.0;
        // The 50 ms past `hold` are for the release, which fades to zero instead of stopping with
        // a click.
        const int64_t length = std::llround((hold + 0.05) * rate);
        for (int64_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / rate;
            phase += hz / rate;
            // Kept within 0 to 1, so the saw runs from -1 to 1.
            phase -= std::floor(phase);
            const double saw = 2.0 * phase - 1.0;
            // The share of the difference the filter takes per sample falls from 0.12 to 0.02: the
            // note starts bright and grows dull.
            const double cutoff = 0.02 + 0.10 * std::exp(-t / 0.08);
            filtered += cutoff * (saw - filtered);
            // Rises over 4 ms to avoid a click, then settles from full level to 0.55.
            double env = std::min(1.0, t / 0.004) * (0.55 + 0.45 * std::exp(-t / 0.12));
            if (t > hold) env *= std::max(0.0, 1.0 - (t - hold) / 0.05);
            put(i, 0.9 * filtered * env + 0.35 * std::sin(twoPi * hz * t) * env);
        }
        break;
    }
    case Voice::pad: {
        // The 0.6 s release runs into the 0.7 s rise of the next bar's chord, so that successive
        // chords blend.
        const int64_t length = std::llround((hold + 0.6) * rate);
        const double hz = noteHz(n.midi);
        for (int64_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / rate;
            double env = std::min(1.0, t / 0.7);
            if (t > hold) env *= std::max(0.0, 1.0 - (t - hold) / 0.6);
            // The slightly detuned second sine makes the sound move: at 220 Hz the other runs at
            // 220.88 Hz, and the two drift through each other about 0.9 times a second.
            const double v = std::sin(twoPi * hz * t) + std::sin(twoPi * hz * 1.004 * t) + 0.5 * std::sin(twoPi * hz * 2.002 * t);
            put(i, 0.09 * v * env);
        }
        break;
    }
    }
}

// `seconds` is the length used when the caller gives none. `bar` draws from the shared generator,
// so it must be called for the bars in order.
struct Recipe {
    const char* name;
    const char* description;
    double seconds;
    TempoMap tempo;
    // Appends the notes of bar `bar` (beats bar*4 .. bar*4 + 4).
    std::function<void(int bar, Noise& humanise, std::vector<Note>&)> bar;
};

// Bass roots of a four-bar progression (A minor, F, C, G), an octave low.
int bassRoot(int bar) {
    // As MIDI notes, the first being 55 Hz. `bar` must not be negative, as it indexes the table
    // through the remainder.
    static const int roots[] = {33, 29, 36, 31};
    return roots[bar % 4];
}

// A gain of 0.8 at the default spread lands between about 0.70 and 0.90. One draw per call: adding
// or removing a varied note shifts the gains of those after it.
float vary(Noise& n, float gain, float spread = 0.12f) { return gain * (1.0f + spread * n.next()); }

void padChord(int bar, float gain, std::vector<Note>& out) {
    // Two octaves above the bass. Bar 0 gives the minor chord 57, 60, 64; the other three roots
    // take a major third. Pad gains are not varied, so a chord uses no draw.
    const int root = bassRoot(bar) + 24;
    const bool minor = bar % 4 == 0;
    for (int offset : {0, minor ? 3 : 4, 7}) out.push_back(Note{bar * 4.0, Voice::pad, gain, root + offset, 4.0});
}

const std::vector<Recipe>& recipes() {
    // Built on the first call and kept, so pointers to its entries stay valid. The tempo is start,
    // end and ramp length; for a steady tempo the last has no effect but must not be zero, as
    // beatsIn() divides by it.
    static const std::vector<Recipe> all = {
        {"hiphop-92", "drums and bass at 92 BPM: kick on 1, the and of 2, and 3; snare on 2 and 4; eighth hats", 48.0,
         {92, 92, 1},
         [](int bar, Noise& h, std::vector<Note>& out) {
             const double b = bar * 4.0;
             for (double k : {0.0, 1.5, 2.0}) out.push_back(Note{b + k, Voice::kick, vary(h, k == 1.5 ? 0.7f : 1.0f)});
             for (double s : {1.0, 3.0}) out.push_back(Note{b + s, Voice::snare, vary(h, 0.8f)});
             // Odd steps fall between the beats and are played softer.
             for (int e = 0; e < 8; ++e) out.push_back(Note{b + e * 0.5, Voice::closedHat, vary(h, e % 2 ? 0.5f : 0.8f)});
             out.push_back(Note{b, Voice::bass, vary(h, 0.7f), bassRoot(bar), 1.3});
             out.push_back(Note{b + 2.0, Voice::bass, vary(h, 0.6f), bassRoot(bar) + 7, 0.8});
         }},
        {"funk-118", "drums and bass at 118 BPM: syncopated kicks, snare on 2 and 4, sixteenth hats, a busy bass", 48.0,
         {118, 118, 1},
         [](int bar, Noise& h, std::vector<Note>& out) {
             const double b = bar * 4.0;
             for (double k : {0.0, 0.75, 2.0, 2.5}) out.push_back(Note{b + k, Voice::kick, vary(h, k == 0.75 ? 0.6f : 1.0f)});
             for (double s : {1.0, 3.0}) out.push_back(Note{b + s, Voice::snare, vary(h, 0.85f)});
             for (int e = 0; e < 16; ++e) out.push_back(Note{b + e * 0.25, Voice::closedHat, vary(h, e % 2 ? 0.35f : 0.6f)});
             const int r = bassRoot(bar);
             const double at[] = {0.0, 0.75, 1.5, 2.0, 2.5, 3.25};
             // Semitones above the root: over root 33 the bar plays 33, 33, 45, 33, 40, 43.
             const int step[] = {0, 0, 12, 0, 7, 10};
             for (int i = 0; i < 6; ++i) out.push_back(Note{b + at[i], Voice::bass, vary(h, 0.6f), r + step[i], 0.4});
         }},
        {"house-128", "house at 128 BPM: four kicks to the bar, claps on 2 and 4, open hats and bass on the off-beats", 48.0,
         {128, 128, 1},
         [](int bar, Noise& h, std::vector<Note>& out) {
             const double b = bar * 4.0;
             for (int k = 0; k < 4; ++k) {
                 out.push_back(Note{b + k, Voice::kick, vary(h, 1.0f, 0.05f)});
                 out.push_back(Note{b + k + 0.5, Voice::openHat, vary(h, 0.7f)});
                 out.push_back(Note{b + k + 0.5, Voice::bass, vary(h, 0.65f), bassRoot(bar), 0.4});
             }
             for (double s : {1.0, 3.0}) out.push_back(Note{b + s, Voice::clap, vary(h, 0.7f)});
             padChord(bar, 0.5f, out);
         }},
        {"dnb-172", "drum and bass at 172 BPM: two-step kicks on 1 and the and of 3, snare on 2 and 4, long sub bass", 48.0,
         {172, 172, 1},
         [](int bar, Noise& h, std::vector<Note>& out) {
             const double b = bar * 4.0;
             for (double k : {0.0, 2.5}) out.push_back(Note{b + k, Voice::kick, vary(h, 1.0f)});
             for (double s : {1.0, 3.0}) out.push_back(Note{b + s, Voice::snare, vary(h, 0.95f)});
             for (int e = 0; e < 8; ++e) out.push_back(Note{b + e * 0.5, Voice::closedHat, vary(h, 0.45f)});
             out.push_back(Note{b, Voice::bass, vary(h, 0.8f), bassRoot(bar), 2.4});
             out.push_back(Note{b + 2.5, Voice::bass, vary(h, 0.7f), bassRoot(bar) + 12, 1.4});
         }},
        {"swing-112", "a shuffle at 112 BPM: swung eighths on the hats and the bass, kick on 1 and 3, snare on 2 and 4", 48.0,
         {112, 112, 1},
         [](int bar, Noise& h, std::vector<Note>& out) {
             const double b = bar * 4.0;
             // The off-beat falls at two thirds of the beat instead of half. At 112 BPM a beat of
             // 0.536 s splits into 0.357 and 0.179 s.
             const double swing = 2.0 / 3.0;
             for (int k = 0; k < 4; ++k) {
                 out.push_back(Note{b + k, k % 2 ? Voice::snare : Voice::kick, vary(h, k % 2 ? 0.8f : 1.0f)});
                 out.push_back(Note{b + k, Voice::closedHat, vary(h, 0.6f)});
                 out.push_back(Note{b + k + swing, Voice::closedHat, vary(h, 0.45f)});
                 const int r = bassRoot(bar);
                 out.push_back(Note{b + k, Voice::bass, vary(h, 0.6f), r + (k == 2 ? 7 : 0), 0.5});
                 out.push_back(Note{b + k + swing, Voice::bass, vary(h, 0.45f), r + 12, 0.25});
             }
         }},
        {"ramp-100-140", "a tempo ramp from 100 to 140 BPM over the track: kick on every beat, snare on 2 and 4, hats, bass", 60.0,
         {100, 140, 60.0},
         [](int bar, Noise& h, std::vector<Note>& out) {
             const double b = bar * 4.0;
             for (int k = 0; k < 4; ++k) {
                 out.push_back(Note{b + k, Voice::kick, vary(h, 1.0f, 0.05f)});
                 out.push_back(Note{b + k + 0.5, Voice::closedHat, vary(h, 0.55f)});
             }
             for (double s : {1.0, 3.0}) out.push_back(Note{b + s, Voice::snare, vary(h, 0.7f)});
             out.push_back(Note{b, Voice::bass, vary(h, 0.6f), bassRoot(bar), 1.8});
             out.push_back(Note{b + 2.0, Voice::bass, vary(h, 0.6f), bassRoot(bar) + 7, 1.8});
         }},
        {"breakdown-124", "124 BPM: 16 bars of groove, a 12-bar breakdown of pads alone, and the groove again", 77.0,
         {124, 124, 1},
         [](int bar, Noise& h, std::vector<Note>& out) {
             const double b = bar * 4.0;
             padChord(bar, bar >= 16 && bar < 28 ? 0.9f : 0.4f, out);
             // Bars 16 to 27, about 31.0 to 54.2 s, keep just the louder chord added above.
             // rhythmTrack still lists their beats.
             if (bar >= 16 && bar < 28) return;
             for (int k = 0; k < 4; ++k) {
                 out.push_back(Note{b + k, Voice::kick, vary(h, 1.0f, 0.05f)});
                 out.push_back(Note{b + k + 0.5, Voice::closedHat, vary(h, 0.5f)});
             }
             for (double s : {1.0, 3.0}) out.push_back(Note{b + s, Voice::clap, vary(h, 0.7f)});
             for (int e = 0; e < 4; ++e) out.push_back(Note{b + e + 0.5, Voice::bass, vary(h, 0.55f), bassRoot(bar), 0.35});
         }},
        {"offbeat-bass-120", "120 BPM: kicks on the beats under louder bass notes on every off-beat", 48.0,
         {120, 120, 1},
         [](int bar, Noise& h, std::vector<Note>& out) {
             const double b = bar * 4.0;
             for (int k = 0; k < 4; ++k) {
                 out.push_back(Note{b + k, Voice::kick, vary(h, 0.75f, 0.05f)});
                 // Louder than the kick's 0.75, and an octave up on the last off-beat. Gains above
                 // 1 do no harm here, since the finished mix is scaled to its peak.
                 out.push_back(Note{b + k + 0.5, Voice::bass, vary(h, 1.1f, 0.05f), bassRoot(bar) + (k == 3 ? 12 : 0), 0.42});
                 out.push_back(Note{b + k + 0.5, Voice::closedHat, vary(h, 0.4f)});
             }
         }},
        {"offbeat-hats-100", "100 BPM: kicks on 1 and 3, loud open hi-hats between every two beats, sixteenth shakers", 48.0,
         {100, 100, 1},
         [](int bar, Noise& h, std::vector<Note>& out) {
             const double b = bar * 4.0;
             for (double k : {0.0, 2.0}) out.push_back(Note{b + k, Voice::kick, vary(h, 0.9f, 0.05f)});
             for (double s : {1.0, 3.0}) out.push_back(Note{b + s, Voice::snare, vary(h, 0.45f)});
             for (int k = 0; k < 4; ++k) out.push_back(Note{b + k + 0.5, Voice::openHat, vary(h, 1.4f, 0.05f)});
             for (int e = 0; e < 16; ++e) out.push_back(Note{b + e * 0.25, Voice::shaker, vary(h, 0.35f)});
             out.push_back(Note{b + 0.5, Voice::bass, vary(h, 0.7f), bassRoot(bar), 1.0});
             out.push_back(Note{b + 2.5, Voice::bass, vary(h, 0.7f), bassRoot(bar) + 5, 1.0});
         }},
    };
    return all;
}

}  // namespace

const std::vector<std::string>& rhythmTrackNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Recipe& r : recipes()) n.push_back(r.name);
        // Not a recipe: rhythmTrack handles this name before it searches the list. A new recipe
        // shows up here by itself, ahead of it.
        n.push_back("demo");
        return n;
    }();
    return names;
}

bool rhythmTrack(const std::string& name, RhythmTrack& out, double seconds) {
    // Clears what the caller passed in; for an unknown name `out` is left with the name alone.
    out = RhythmTrack();
    out.name = name;
    // `seconds` has no effect on this track.
    if (name == "demo") {
        out.description = "the built-in demo track, 120 BPM";
        synthesiseDemoTrack(out.clip);
        for (double t = 0.0; t < out.clip.durationSeconds(); t += 60.0 / demoBeatsPerMinute) out.beats.push_back(t);
        return true;
    }
    const Recipe* recipe = nullptr;
    for (const Recipe& r : recipes()) {
        if (name == r.name) recipe = &r;
    }
    if (recipe == nullptr) return false;
    out.description = recipe->description;
    const double length = seconds > 0.0 ? seconds : recipe->seconds;
    TempoMap tempo = recipe->tempo;
    // The ramp is stretched to the length asked for, so it still ends at its final tempo: 100 to
    // 140 BPM over 30 s holds 60 beats.
    if (tempo.startBpm != tempo.endBpm) tempo.rampSeconds = length;
    const double beatCount = tempo.beatsIn(length);
    std::vector<Note> notes;
    // The seed depends on the name's length, so names equally long draw the same sequence.
    Noise humanise(0x2545u + static_cast<uint32_t>(name.size()) * 977u);
    // The last bar may be partial: 48 s at 92 BPM is 73.6 beats, so 19 bars are written and the
    // loop below drops the notes from beat 73.6 on.
    for (int bar = 0; bar * 4.0 < beatCount; ++bar) recipe->bar(bar, humanise, notes);
    std::vector<float> mix(static_cast<size_t>(std::llround(length * rate)), 0.0f);
    // Apart from `humanise`, so that a change to how a voice draws its noise leaves the loudness
    // of the notes as it was.
    Noise noise(0x9e37u);
    for (const Note& n : notes) {
        if (n.beat >= beatCount) continue;
        const double start = tempo.seconds(n.beat);
        // The difference of two mapped times, not length times a fixed beat, so notes get shorter
        // as a ramp speeds up.
        const double hold = tempo.seconds(n.beat + n.length) - start;
        renderNote(mix, n, start, hold, noise);
    }
    for (int k = 0; k < beatCount; ++k) out.beats.push_back(tempo.seconds(k));
    float peak = 0.0f;
    for (float v : mix) peak = std::max(peak, std::fabs(v));
    // Brings the loudest sample to 0.8. A silent mix keeps its scale, which avoids a division by
    // zero.
    const float scale = peak > 0.0f ? 0.8f / peak : 1.0f;
    out.clip.sampleRate = rate;
    out.clip.samples.resize(mix.size() * 2);
    for (size_t i = 0; i < mix.size(); ++i) out.clip.samples[i * 2] = out.clip.samples[i * 2 + 1] = mix[i] * scale;
    return true;
}

bool writeWavFile(const std::string& path, const AudioClip& clip) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
    // Bytes are split off by shifts, lowest first, as WAV requires, whatever the byte order of the
    // machine.
    auto u32 = [&](uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        fwrite(b, 1, 4, file);
    };
    auto u16 = [&](uint16_t v) {
        unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        fwrite(b, 1, 2, file);
    };
    fwrite("RIFF", 1, 4, file);
    // The size of what follows this field: the rest of the 44-byte header, 36 bytes, and the
    // samples.
    u32(36 + dataBytes);
    fwrite("WAVEfmt ", 1, 8, file);
    // A format block of 16 bytes: PCM, two channels, the rate, bytes per second, 4 bytes per
    // frame, 16 bits. The channel count is fixed, so the clip's samples must be interleaved
    // stereo.
    u32(16);
    u16(1);
    u16(2);
    u32(static_cast<uint32_t>(clip.sampleRate));
    u32(static_cast<uint32_t>(clip.sampleRate) * 4);
    u16(4);
    u16(16);
    fwrite("data", 1, 4, file);
    u32(dataBytes);
    std::vector<int16_t> pcm(clip.samples.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Limited before the conversion, as a value beyond full scale would not fit 16 bits. 1.0
        // becomes 32767 and -1.0 becomes -32767.
        const float v = std::max(-1.0f, std::min(1.0f, clip.samples[i]));
        pcm[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
    }
    for (int16_t v : pcm) u16(static_cast<uint16_t>(v));
    // The stream's error flag stays set, so one check covers the writes above. fclose() comes
    // first in the return so that it runs even after an error, and its own result counts because
    // it flushes the last buffered bytes.
    const bool ok = ferror(file) == 0;
    return fclose(file) == 0 && ok;
}

}  // namespace qx
