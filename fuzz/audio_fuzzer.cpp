// The Linux program's decoding path on arbitrary bytes: FFmpeg's demuxers and
// decoders reading from memory through the program's own I/O context, with
// its checks of what they report, then the spectrum analysis at the start,
// the middle and the end of what decoded.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/audio_stream.h"
#include "app/spectrum_analyser.h"
#include "fuzz_support.h"

using namespace qx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem;
    // The decoders' own messages stay quiet (standard error itself stays
    // open for a sanitizer's report).
    std::unique_ptr<AudioStream> stream = openAudioMemory(data, size, problem, false);
    if (!stream) {
        QX_FUZZ_CHECK(!problem.empty());
        return 0;
    }
    QX_FUZZ_CHECK(stream->sampleRate() >= 1000 && stream->sampleRate() <= 768000);
    // A bounded read: a tiny input may declare hours of audio.
    std::vector<float> samples;
    std::vector<float> block(4096 * 2);
    while (samples.size() < 2u * 4 * 1024 * 1024) {
        const int64_t got = stream->read(block.data(), 4096);
        QX_FUZZ_CHECK(got >= 0 && got <= 4096);
        if (got == 0) break;
        samples.insert(samples.end(), block.begin(), block.begin() + got * 2);
    }
    // Seeking back and reading again must work on anything that opened.
    if (stream->seek(0)) {
        QX_FUZZ_CHECK(stream->read(block.data(), 16) >= 0);
    }
    const int64_t frames = static_cast<int64_t>(samples.size() / 2);
    SpectrumAnalyser analyser(stream->sampleRate());
    unsigned char spectrum[2][576];
    unsigned char waveform[2][576];
    for (int64_t end : {int64_t(0), frames / 2, frames}) {
        analyser.analyse(samples.data(), frames, end, spectrum, waveform);
        const float energy = spectrumEnergy(spectrum);
        QX_FUZZ_CHECK(std::isfinite(energy) && energy >= 0.0f && energy <= 288.0f * 255.0f / 3000.0f + 1e-3f);
    }
    return 0;
}
