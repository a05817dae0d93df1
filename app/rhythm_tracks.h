// Short tracks with known beats, synthesised on the spot (drums, bass, pads),
// for the sync benchmark and the tests: several tempos, a swing, a tempo
// ramp, a long breakdown, and bass notes or hi-hats between the kicks.
#pragma once

#include "app/audio_clip.h"

#include <string>
#include <vector>

namespace qx {

struct RhythmTrack {
    std::string name;
    std::string description;
    AudioClip clip;
    std::vector<double> beats;  // seconds, every beat of the music (the breakdown's too)
};

// The names rhythmTrack knows, in the benchmark's order.
const std::vector<std::string>& rhythmTrackNames();

// Synthesises the named track (44.1 kHz stereo); false for an unknown name.
// `seconds` > 0 shortens or lengthens it (the tempo ramp keeps its span).
bool rhythmTrack(const std::string& name, RhythmTrack& out, double seconds = 0.0);

// Writes a clip as a 16-bit PCM WAV file; false when it cannot be written.
bool writeWavFile(const std::string& path, const AudioClip& clip);

}  // namespace qx
