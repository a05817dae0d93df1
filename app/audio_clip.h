// Decoded audio held in memory: stereo float frames at the source's sample
// rate, whatever the source's channel count. For short sounds (the demo
// track, tools, tests); the program streams files through AudioStream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct AudioClip {
    int sampleRate = 44100;
    std::vector<float> samples;  // interleaved left, right

    int64_t frameCount() const { return static_cast<int64_t>(samples.size() / 2); }
    double durationSeconds() const { return static_cast<double>(frameCount()) / sampleRate; }
};

// Decodes the whole file ("-": standard input). On failure returns false
// with a short description of the problem ("no such file", "is a directory",
// "empty file", "truncated", "corrupt ...", "unsupported format", ...) in
// `problem`. The decoder's messages stay off standard error unless `verbose`.
bool loadAudioFile(const std::string& path, AudioClip& clip, std::string& problem, bool verbose);

// Folds any channel layout into stereo: mono goes to both sides; beyond two
// channels, even-numbered channels go left and odd-numbered ones right.
void foldToStereo(const float* in, int64_t frames, int channels, std::vector<float>& out);

}  // namespace qx
