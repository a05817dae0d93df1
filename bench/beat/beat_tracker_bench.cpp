// What aubio's beat tracking costs the program: one second of 44.1 kHz
// stereo music through the tracker, as the live worker runs it (the time per
// iteration is also the share of one core it takes live), and the whole
// analysis of a render's stretch.
#include "app/beat_tracker.h"
#include "app/rhythm_tracks.h"

#include <benchmark/benchmark.h>

namespace {

const qx::RhythmTrack& track() {
    static qx::RhythmTrack t = [] {
        qx::RhythmTrack made;
        qx::rhythmTrack("house-128", made, 30.0);
        return made;
    }();
    return t;
}

void liveSecond(benchmark::State& state) {
    const qx::AudioClip& clip = track().clip;
    qx::BeatTracker tracker(clip.sampleRate);
    std::vector<qx::HeardBeat> beats;
    int64_t at = 0;
    for (auto _ : state) {
        // A frame's worth at a time, as the frame loop hands it over.
        for (int k = 0; k < 60; ++k) {
            if (at + 735 > clip.frameCount()) at = 0;
            tracker.feed(clip.samples.data() + at * 2, 735, beats);
            at += 735;
        }
        beats.clear();
    }
    state.SetLabel("share of one core live = time / 1 s");
}
BENCHMARK(liveSecond)->Unit(benchmark::kMillisecond);

void renderAnalysis30s(benchmark::State& state) {
    const qx::AudioClip& clip = track().clip;
    for (auto _ : state) benchmark::DoNotOptimize(qx::findBeats(clip, 0, clip.frameCount()));
}
BENCHMARK(renderAnalysis30s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
