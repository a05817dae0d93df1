// What decoding costs the program: a minute of music decoded from each kind
// of file (the time per iteration against 60 s is the real-time factor of
// play and of a render's reading), a seek into a ten-minute file, and a
// render's reading of a minute into its temporary file. The files are made
// at start-up with the ffmpeg program.
#include "app/audio_stream.h"
#include "app/render_audio.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string workDirectory() {
    static std::string dir = [] {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qx-decode-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
    }();
    return dir;
}

// `seconds` of a chord with a beat, encoded as `name` (its extension picks
// the format; empty when ffmpeg could not make it).
std::string musicFile(const std::string& name, double seconds, const std::string& codec) {
    const std::string path = workDirectory() + "/" + name;
    if (access(path.c_str(), R_OK) == 0) return path;
    char filter[256];
    snprintf(filter, sizeof filter,
             "aevalsrc=0.3*sin(2*PI*220*t)+0.2*sin(2*PI*277*t)+0.3*sin(2*PI*55*t)*exp(-8*mod(t\\,0.5)):s=44100:d=%g",
             seconds);
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i '" + std::string(filter) + "' -ac 2 " + codec +
                                " '" + path + "'";
    return system(command.c_str()) == 0 ? path : std::string();
}

void decodeMinute(benchmark::State& state, const char* name, const char* codec) {
    const std::string path = musicFile(name, 60.0, codec);
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    std::vector<float> block(4096 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        std::string problem;
        std::unique_ptr<qx::AudioStream> stream = qx::openAudioStream(path, problem, false);
        if (!stream) {
            state.SkipWithError(problem.c_str());
            return;
        }
        while (int64_t got = stream->read(block.data(), 4096)) frames += got;
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

void seekInTenMinutes(benchmark::State& state, const char* name, const char* codec) {
    const std::string path = musicFile(name, 600.0, codec);
    std::string problem;
    std::unique_ptr<qx::AudioStream> stream = path.empty() ? nullptr : qx::openAudioStream(path, problem, false);
    if (!stream) {
        state.SkipWithError("no file to seek in");
        return;
    }
    std::vector<float> block(1024 * 2);
    uint32_t seed = 1;
    for (auto _ : state) {
        // Anywhere in the file, forwards or back, then the first block.
        seed = seed * 1664525u + 1013904223u;
        stream->seek(static_cast<int64_t>(seed % (590u * 44100u)));
        benchmark::DoNotOptimize(stream->read(block.data(), 1024));
    }
}

void renderReadsAMinute(benchmark::State& state) {
    const std::string path = musicFile("minute.flac", 60.0, "-c:a flac");
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    for (auto _ : state) {
        std::string problem;
        std::unique_ptr<qx::AudioStream> stream = qx::openAudioStream(path, problem, false);
        qx::RenderAudio audio;
        if (!stream || audio.collect(*stream, 0.0, -1.0, 2048, 2048, nullptr, problem) != qx::RenderAudio::Outcome::ready) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
}

BENCHMARK_CAPTURE(decodeMinute, wav, "minute.wav", "-c:a pcm_s16le")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeMinute, flac, "minute.flac", "-c:a flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeMinute, mp3, "minute.mp3", "-c:a libmp3lame -b:a 192k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeMinute, m4a, "minute.m4a", "-c:a aac -b:a 192k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeMinute, ogg, "minute.ogg", "-c:a libvorbis")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seekInTenMinutes, flac, "ten.flac", "-c:a flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seekInTenMinutes, mp3, "ten.mp3", "-c:a libmp3lame -b:a 192k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seekInTenMinutes, m4a, "ten.m4a", "-c:a aac -b:a 192k")->Unit(benchmark::kMillisecond);
BENCHMARK(renderReadsAMinute)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!workDirectory().empty()) system(("rm -rf '" + workDirectory() + "'").c_str());
    return 0;
}
