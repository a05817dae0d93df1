// The Linux program's decoding path on arbitrary files: libsndfile through
// loadAudioFile (with its own checks of what the decoder reports), then the
// spectrum analysis at the start, the middle and the end of what decoded.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/audio_clip.h"
#include "app/spectrum_analyser.h"
#include "fuzz_support.h"

using namespace qx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "fuzz_input.audio";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    AudioClip clip;
    std::string problem;
    // Verbose: the decoder's chatter stays on standard error, where a
    // sanitizer report must be able to go.
    if (!loadAudioFile(path, clip, problem, true)) {
        QX_FUZZ_CHECK(!problem.empty());
        QX_FUZZ_CHECK(clip.samples.empty());
        return 0;
    }
    QX_FUZZ_CHECK(clip.samples.size() % 2 == 0 && !clip.samples.empty());
    QX_FUZZ_CHECK(clip.sampleRate >= 1000 && clip.sampleRate <= 768000);

    SpectrumAnalyser analyser(clip.sampleRate);
    unsigned char spectrum[2][576];
    unsigned char waveform[2][576];
    const int64_t frames = clip.frameCount();
    for (int64_t end : {int64_t(0), frames / 2, frames}) {
        analyser.analyse(clip.samples.data(), frames, end, spectrum, waveform);
        const float energy = spectrumEnergy(spectrum);
        QX_FUZZ_CHECK(std::isfinite(energy) && energy >= 0.0f && energy <= 288.0f * 255.0f / 3000.0f + 1e-3f);
    }
    return 0;
}
