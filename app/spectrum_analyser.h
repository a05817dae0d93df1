// Turns the audio heard at one moment into the plug-in's sample arrays: two
// channels of 576 spectrum bytes (bin k covers k x 38.28 Hz whatever the
// sample rate) and two channels of 576 waveform bytes.
#pragma once

#include <cstdint>

namespace qx {

// Amplitude (1.0 = a full-scale sine) that maps to one spectrum step; see
// docs/PROGRAM.md for how it was chosen.
constexpr float spectrumStepsPerAmplitude = 4000.0f;
constexpr int spectrumBins = 576;

class SpectrumAnalyser {
public:
    explicit SpectrumAnalyser(int sampleRate, float stepsPerAmplitude = spectrumStepsPerAmplitude);
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // The window of samples that ends at frame `end` of the interleaved stereo
    // `samples` (frames outside 0..frameCount read as silence).
    void analyse(const float* samples, int64_t frameCount, int64_t end, unsigned char spectrum[2][576],
                 unsigned char waveform[2][576]);

    int windowFrames() const { return size; }

private:
    int size;  // window length: 1152 frames at 44.1 kHz, scaled with the rate
    int paddedSize;  // four times as long, so every bin's frequency has a close match
    double binStep;  // padded transform bins per spectrum bin
    float* window;
    float* input;
    void* output;  // fftwf_complex[size / 2 + 1]
    void* plan;
    float amplitudeScale;
};

// The energy the plug-in derives from channel 0: sum of bytes 0..287 / 3000.
float spectrumEnergy(const unsigned char spectrum[2][576]);

}  // namespace qx
