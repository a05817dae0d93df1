#include "app/spectrum_analyser.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace qx {

namespace {

// fftw's planner is not thread-safe; plans are made once per analyser.
std::mutex plannerLock;

constexpr double referenceRate = 44100.0;
constexpr int referenceSize = 1152;

}  // namespace

SpectrumAnalyser::SpectrumAnalyser(int sampleRate, float stepsPerAmplitude) {
    int n = static_cast<int>(std::lround(referenceSize * sampleRate / referenceRate));
    if (n < 64) n = 64;
    size = n + (n & 1);
    paddedSize = 4 * size;
    binStep = (referenceRate / referenceSize) * paddedSize / sampleRate;
    window = fftwf_alloc_real(size);
    input = fftwf_alloc_real(paddedSize);
    output = fftwf_alloc_complex(paddedSize / 2 + 1);
    for (int i = 0; i < paddedSize; ++i) input[i] = 0.0f;
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / size));
        sum += window[i];
    }
    // A sine of amplitude a shows as a peak of a * sum / 2 in the transform.
    amplitudeScale = static_cast<float>(2.0 / sum * stepsPerAmplitude);
    std::lock_guard<std::mutex> hold(plannerLock);
    plan = fftwf_plan_dft_r2c_1d(paddedSize, input, static_cast<fftwf_complex*>(output), FFTW_ESTIMATE);
}

SpectrumAnalyser::~SpectrumAnalyser() {
    std::lock_guard<std::mutex> hold(plannerLock);
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    fftwf_free(window);
    fftwf_free(input);
    fftwf_free(output);
}

void SpectrumAnalyser::analyse(const float* samples, int64_t frameCount, int64_t end,
                               unsigned char spectrum[2][576], unsigned char waveform[2][576]) {
    const int64_t begin = end - size;
    const fftwf_complex* bins = static_cast<const fftwf_complex*>(output);
    const int usable = paddedSize / 2;  // the Nyquist bin and beyond read as 0
    for (int channel = 0; channel < 2; ++channel) {
        for (int i = 0; i < size; ++i) {
            int64_t f = begin + i;
            float s = (f >= 0 && f < frameCount) ? samples[f * 2 + channel] : 0.0f;
            // A damaged float file may hold samples that are not numbers; one
            // of them would turn every bin of the window into one.
            if (!std::isfinite(s)) s = 0.0f;
            input[i] = s * window[i];
        }
        fftwf_execute(static_cast<fftwf_plan>(plan));
        for (int k = 0; k < spectrumBins; ++k) {
            float value = 0.0f;
            const int index = static_cast<int>(std::lround(k * binStep));
            if (index < usable) {
                float re = bins[index][0], im = bins[index][1];
                value = std::sqrt(re * re + im * im) * amplitudeScale;
            }
            // Samples near the float range overflow the transform, and a bin
            // can come out as inf - inf: as loud as it gets.
            spectrum[channel][k] = value < 255.0f ? static_cast<unsigned char>(value) : 255;
        }
        // The newest 576 samples, as signed bytes.
        for (int i = 0; i < spectrumBins; ++i) {
            int64_t f = end - spectrumBins + i;
            float s = (f >= 0 && f < frameCount) ? samples[f * 2 + channel] : 0.0f;
            if (!std::isfinite(s)) s = 0.0f;
            long v = std::lround(s * 127.0f);
            if (v > 127) v = 127;
            if (v < -128) v = -128;
            waveform[channel][i] = static_cast<unsigned char>(static_cast<signed char>(v));
        }
    }
}

float spectrumEnergy(const unsigned char spectrum[2][576]) {
    int sum = 0;
    for (int i = 0; i < 288; ++i) sum += spectrum[0][i];
    return static_cast<float>(sum * (1.0 / 3000.0));
}

}  // namespace qx
