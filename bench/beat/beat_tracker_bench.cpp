// What aubio's beat tracking costs the program: one second of 44.1 kHz
// stereo music through the tracker, as the live worker runs it (the time per
// iteration is also the share of one core it takes live), and the whole
// analysis of a render's stretch.
#include "app/beat_tracker.h"
#include "app/live_beat_grid.h"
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

// The live grid's share: one second of audio a frame at a time, with the
// two analyses of the last 12 s heard that a second brings.
void liveGridSecond(benchmark::State& state) {
    const qx::AudioClip& clip = track().clip;
    qx::LiveBeatGrid grid(clip.sampleRate, 0.0);
    int64_t at = 0;
    // Past the first window, so that every analysis is a whole one.
    for (; at + 735 <= 15 * clip.sampleRate; at += 735) {
        grid.feed(clip.samples.data() + (at % (clip.frameCount() - 735)) * 2, 735);
        grid.analyse();
    }
    for (auto _ : state) {
        for (int k = 0; k < 60; ++k) {
            grid.feed(clip.samples.data() + (at % (clip.frameCount() - 735)) * 2, 735);
            at += 735;
            benchmark::DoNotOptimize(grid.analyse());
        }
    }
    state.SetLabel("share of one core live = time / 1 s");
}
BENCHMARK(liveGridSecond)->Unit(benchmark::kMillisecond);

void renderAnalysis30s(benchmark::State& state) {
    const qx::AudioClip& clip = track().clip;
    for (auto _ : state) benchmark::DoNotOptimize(qx::findBeats(clip, 0, clip.frameCount()));
}
BENCHMARK(renderAnalysis30s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
