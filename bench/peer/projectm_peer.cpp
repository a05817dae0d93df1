// The side-by-side peer of qx_bench's whole-frame figures: projectM (the
// distribution's libprojectM and its MilkDrop 2 shader presets) drawing
// whole frames into the same kind of offscreen context at the same sizes,
// fed a synthetic signal, each frame waited for by reading one pixel back.
//
//   SDL_VIDEODRIVER=offscreen build/default/bench/qx_projectm_peer
//
// Each run cycles through the first eight presets with shaders of the
// MilkDrop 2 collection, in name order, that this projectM compiles (a hard
// cut every 60 frames), so the figure is an average over them. projectM runs
// with its library defaults (32 x 24 mesh, 512 x 512 render texture).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <libprojectM/projectM.hpp>

#include "support/quiet_stdout.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"

namespace {

// QX_PROJECTM_PRESETS names another directory of .milk files.
std::string presetDirectory() {
    const char* chosen = std::getenv("QX_PROJECTM_PRESETS");
    return chosen && *chosen ? chosen : "/usr/share/projectM/presets/presets_milkdrop_200";
}
constexpr size_t presetsCycled = 8;
constexpr int framesPerPreset = 60;
constexpr int samplesPerFrame = 735;  // 44 100 Hz at 60 frames per second

// The collection's presets that carry MilkDrop 2 shaders (warp or
// composite), in name order.
std::vector<std::string> shaderPresets() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(presetDirectory().c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".milk") == 0) names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> withShaders;
    for (const std::string& name : names) {
        std::ifstream in(presetDirectory() + "/" + name);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("warp_1", 0) == 0 || line.rfind("comp_1", 0) == 0) {
                withShaders.push_back(name);
                break;
            }
        }
    }
    return withShaders;
}

// Runs f with standard error going to a temporary file; tells whether
// anything written there mentions an error (projectM reports shaders it
// cannot translate that way and draws the preset without them).
template <typename F>
bool reportsAnError(F f) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    if (!capture) {
        f();
        return false;
    }
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(capture);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, capture)) > 0;) text.append(buffer, n);
    std::fclose(capture);
    return text.find("rror") != std::string::npos;
}

// A steady groove: a low tone with a kick every half second and a little
// noise above it, stereo interleaved.
void syntheticSignal(int64_t frame, float* samples) {
    static uint32_t noise = 1;
    for (int i = 0; i < samplesPerFrame; ++i) {
        const int64_t t = frame * samplesPerFrame + i;
        const double seconds = static_cast<double>(t) / 44100.0;
        const double beat = std::fmod(seconds, 0.5);
        const double kick = beat < 0.08 ? std::sin(2 * M_PI * 60 * seconds) * (1 - beat / 0.08) : 0.0;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.1;
        const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 110 * seconds) + 0.6 * kick + hiss);
        samples[2 * i] = v;
        samples[2 * i + 1] = v;
    }
}

void projectMWholeFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    qx::test::OffscreenContext context(width, height);
    if (!context.ok()) {
        state.SkipWithError(("no offscreen GL: " + context.error()).c_str());
        return;
    }
    const std::vector<std::string> candidates = shaderPresets();
    std::unique_ptr<projectM> visualizer;
    {
        qx::test::QuietStdout quiet;
        projectM::Settings settings;  // the library's defaults, but for these
        settings.windowWidth = width;
        settings.windowHeight = height;
        settings.presetURL = presetDirectory();
        settings.smoothPresetDuration = 0;
        settings.presetDuration = 100000;
        settings.hardcutEnabled = false;
        settings.shuffleEnabled = false;
        visualizer = std::make_unique<projectM>(settings, projectM::FLAG_DISABLE_PLAYLIST_LOAD);
        for (const std::string& name : candidates)
            visualizer->addPresetURL(presetDirectory() + "/" + name, name, RatingList{3, 3});
        visualizer->setPresetLock(true);
        visualizer->projectM_resetGL(width, height);
    }
    std::vector<float> samples(2 * samplesPerFrame);
    int64_t n = 0;
    auto frame = [&]() {
        syntheticSignal(n++, samples.data());
        visualizer->pcm()->addPCMfloat_2ch(samples.data(), samplesPerFrame);
        visualizer->renderFrame();
        unsigned char pixel[4];
        qx::gl::readPixels(0, 0, 1, 1, pixel);
        benchmark::DoNotOptimize(pixel[0]);
    };
    qx::test::QuietStdout quiet;
    // The first presets whose shaders compile (compiled here, before timing).
    std::vector<unsigned> presets;
    for (unsigned i = 0; i < candidates.size() && presets.size() < presetsCycled; ++i) {
        const bool failed = reportsAnError([&] {
            visualizer->selectPreset(i, true);
            for (int f = 0; f < 3; ++f) frame();
        });
        if (!failed) presets.push_back(i);
    }
    if (presets.empty()) {
        state.SkipWithError(("no usable shader presets in " + presetDirectory()).c_str());
        return;
    }
    int64_t timed = 0;
    for (auto _ : state) {
        if (timed % framesPerPreset == 0)
            visualizer->selectPreset(presets[static_cast<size_t>(timed / framesPerPreset) % presets.size()], true);
        ++timed;
        frame();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["presets"] = static_cast<double>(presets.size());
}
// QX_BENCH_FRAMES=N: exactly N frames each, as in qx_bench.
void framesFromEnvironment(benchmark::internal::Benchmark* b) {
    const char* text = std::getenv("QX_BENCH_FRAMES");
    const int frames = text ? std::atoi(text) : 0;
    if (frames > 0) b->Iterations(frames);
}

BENCHMARK(projectMWholeFrame)
    ->Args({450, 450})
    ->Args({1280, 720})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(framesFromEnvironment);

}  // namespace

BENCHMARK_MAIN();
