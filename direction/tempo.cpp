#include "direction/tempo.h"

#include <cmath>

#include "direction/find_peak.h"
#include "scene/scene_context.h"
#include "window/system.h"

namespace qx {

namespace {

constexpr double windowSeconds = 3.2;
constexpr int32_t shortestWindow = 32;
constexpr int32_t longestWindow = 256;
constexpr int firstTempoBin = 5;
constexpr double cyclePerWindow = -6.282;  // not 2 pi: the transform's own constant
constexpr float magnitudeScale = 0.0625f;
constexpr float tempoFloor = 4.0f;

}  // namespace

int32_t tempoWindow(float framesPerSecond) {
    const double frames = framesPerSecond * windowSeconds;
    // Outside 32-bit range the processor's truncation yields the "integer
    // indefinite" value, the most negative integer, which the lower limit
    // then raises to 32; the same is done here without undefined behaviour.
    int32_t n = std::isfinite(frames) && frames > -2147483648.0 && frames < 2147483648.0
                    ? static_cast<int32_t>(frames)
                    : INT32_MIN;
    if (n < shortestWindow) n = shortestWindow;
    if (n > longestWindow) n = longestWindow;
    return n;
}

void SceneContext::measureFrameRate() {
    for (int i = frameClockCount - 1; i > 0; --i) frameClocks[i] = frameClocks[i - 1];
    const int32_t now = systemClockMs();
    frameClocks[0] = now;
    const int32_t tenFramesAgo = frameClocks[10];
    // Until ten frames have been seen the rate is taken as 20. A frame that
    // took no time gives an infinite rate, which the tempo window handles.
    // The difference is taken across the wrap of the 32-bit clock.
    framesPerSecond =
        tenFramesAgo == 0 ? 20.0f : 10000.0f / static_cast<float>(clockDifferenceMs(now, tenFramesAgo));
}

void SceneContext::estimateTempo() { beatPosition += updateTempoEstimate(); }

float SceneContext::updateTempoEstimate() {
    const int32_t n = tempoWindow(framesPerSecond);
    const float* x = energyHistory;

    for (int r = spectrumRowCount - 1; r > 0; --r) {
        for (int k = 0; k < tempoBinCount; ++k) spectrumRows[r][k] = spectrumRows[r - 1][k];
    }
    for (int k = firstTempoBin; k < firstTempoBin + tempoBinCount; ++k) {
        float re = 0.0f, im = 0.0f;
        for (int32_t j = 0; j < n; ++j) {
            const double angle = cyclePerWindow * k * j / n;
            re = static_cast<float>(re + x[j] * std::cos(angle));
            im = static_cast<float>(im + x[j] * std::sin(angle));
        }
        spectrumRows[0][k - firstTempoBin] = std::sqrt(re * re + im * im) * magnitudeScale;
    }

    float averages[16] = {};
    for (int k = firstTempoBin; k < firstTempoBin + tempoBinCount; ++k) {
        float sum = 0.0f;
        for (int r = 0; r < spectrumRowCount; ++r) sum += spectrumRows[r][k - firstTempoBin];
        averages[k] = sum * magnitudeScale;
    }
    // With every average 0 the peak is index 0, which pulls towards the floor.
    const int32_t peak = findPeak(averages, 16).index;

    tempoBin = static_cast<float>(0.01 * peak + 0.99 * tempoBin);
    const float step = tempoBin / static_cast<float>(n);
    // The advance has already used the value before this floor.
    if (tempoBin < tempoFloor) tempoBin = tempoFloor;
    return step;
}

}  // namespace qx
