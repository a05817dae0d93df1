// Prints how the per-frame energy the plug-in would see spreads over a track
// at 60 frames a second: the share of frames in each loudness class the
// dancer uses, percentiles, and (for the demo) the same per section.
//   quavertix_energy_profile [--scale STEPS] [--demo] [FILE...]
#include "app/audio_clip.h"
#include "app/demo_track.h"
#include "app/spectrum_analyser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qx;

namespace {

float scale = spectrumStepsPerAmplitude;

std::vector<float> energies(const AudioClip& clip, double from, double to) {
    SpectrumAnalyser analyser(clip.sampleRate, scale);
    unsigned char spectrum[2][576], waveform[2][576];
    std::vector<float> out;
    for (long frame = std::lround(from * 60.0); frame < std::lround(to * 60.0); ++frame) {
        int64_t end = std::llround(frame / 60.0 * clip.sampleRate);
        analyser.analyse(clip.samples.data(), clip.frameCount(), end, spectrum, waveform);
        out.push_back(spectrumEnergy(spectrum));
    }
    return out;
}

// The share of beats that each rule of the dancer's move choice would take,
// judged on every frame's last three energies, in the rules' order.
void report(const char* name, const std::vector<float>& e) {
    if (e.size() < 3) return;
    long loud = 0, quiet = 0, soft = 0, lowAverage = 0, burst = 0, steady = 0, above3 = 0;
    for (size_t i = 2; i < e.size(); ++i) {
        float a = e[i], b = e[i - 1], c = e[i - 2];
        float avg = static_cast<float>((a + b + c) * 0.3333333333333333);
        if (avg > 3.0) ++above3;
        if (a > 0.35 && b > 0.35 && c > 0.35) ++loud;
        else if (a < 0.1 && b < 0.1 && c < 0.1) ++quiet;
        else if (a < 0.2 && b < 0.2 && c < 0.2) ++soft;
        else if (avg < 0.2) ++lowAverage;
        else if (avg > 3.0) ++burst;
        else ++steady;
    }
    std::vector<float> sorted(e);
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double p) { return sorted[static_cast<size_t>(p * (sorted.size() - 1))]; };
    double n = static_cast<double>(e.size() - 2) / 100.0;
    printf("%-28s %6zu frames  energy p10 %5.2f p50 %5.2f p90 %5.2f max %5.2f | quiet %5.1f%% soft %5.1f%% "
           "low %5.1f%% steady %5.1f%% loud %5.1f%% burst %4.1f%% | avg>3 %4.1f%%\n",
           name, e.size(), pct(0.1), pct(0.5), pct(0.9), sorted.back(), quiet / n, soft / n, lowAverage / n, steady / n,
           loud / n, burst / n, above3 / n);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        AudioClip clip;
        if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = static_cast<float>(atof(argv[++i]));
            continue;
        }
        if (strcmp(argv[i], "--demo") == 0) {
            synthesiseDemoTrack(clip);
            report("demo (whole)", energies(clip, 0.0, clip.durationSeconds()));
            using S = DemoSections;
            const int bounds[] = {S::intro, S::groove, S::build, S::peak, S::breakdown, S::reprise, S::ending, demoBars};
            const char* names[] = {"demo intro", "demo groove", "demo build", "demo peak", "demo breakdown", "demo reprise", "demo ending"};
            for (int s = 0; s < 7; ++s) report(names[s], energies(clip, bounds[s] * 2.0, bounds[s + 1] * 2.0));
            continue;
        }
        std::string problem;
        if (!loadAudioFile(argv[i], clip, problem, false)) {
            fprintf(stderr, "%s: %s\n", argv[i], problem.c_str());
            continue;
        }
        std::string name(argv[i]);
        if (name.size() > 28) name = "..." + name.substr(name.size() - 25);
        report(name.c_str(), energies(clip, 0.0, clip.durationSeconds()));
    }
    return 0;
}
