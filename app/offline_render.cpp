#include "app/offline_render.h"

#include "app/beat_feed.h"
#include "app/interrupt.h"
#include "app/messages.h"
#include "app/plugin_host.h"
#include "app/progress_bar.h"
#include "app/render_audio.h"
#include "app/spectrum_analyser.h"
#include "app/trace_writer.h"
#include "app/video_sink.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace qx {

namespace {

// The virtual clock: frame n of the render reads 1000 + n frame times, in
// milliseconds (never 0, which the plug-in's clock treats as "no reading").
struct VirtualClock {
    long frame = 0;
    int fps = 60;
    int64_t timeOfDay = 0;
};

VirtualClock virtualClock;

int32_t virtualClockMs(void*) {
    return static_cast<int32_t>(1000 + std::llround(virtualClock.frame * 1000.0 / virtualClock.fps));
}

int64_t virtualTimeOfDay(void*) { return virtualClock.timeOfDay; }

// Bilinear scaling of an RGBA image.
void scaleImage(const unsigned char* from, int fw, int fh, unsigned char* to, int tw, int th) {
    // Bilinear, with the source columns and their weights (in 1/256) worked
    // out once per frame rather than for every pixel and channel.
    struct Tap {
        size_t left, right;  // byte offsets of the two source pixels in a row
        int weight;          // of the right one, 0..256
    };
    static std::vector<Tap> columns;
    columns.resize(static_cast<size_t>(tw));
    for (int x = 0; x < tw; ++x) {
        const float sx = std::max(0.0f, (x + 0.5f) * fw / tw - 0.5f);
        const int x0 = std::min(static_cast<int>(sx), fw - 1), x1 = std::min(x0 + 1, fw - 1);
        columns[x] = Tap{static_cast<size_t>(x0) * 4, static_cast<size_t>(x1) * 4,
                         static_cast<int>((sx - x0) * 256.0f + 0.5f)};
    }
    for (int y = 0; y < th; ++y) {
        const float sy = std::max(0.0f, (y + 0.5f) * fh / th - 0.5f);
        const int y0 = std::min(static_cast<int>(sy), fh - 1), y1 = std::min(y0 + 1, fh - 1);
        const int wy = static_cast<int>((sy - y0) * 256.0f + 0.5f);
        const unsigned char* upper = from + static_cast<size_t>(y0) * fw * 4;
        const unsigned char* lower = from + static_cast<size_t>(y1) * fw * 4;
        unsigned char* out = to + static_cast<size_t>(y) * tw * 4;
        for (int x = 0; x < tw; ++x, out += 4) {
            const Tap& t = columns[x];
            for (int i = 0; i < 4; ++i) {
                const int top = upper[t.left + i] * (256 - t.weight) + upper[t.right + i] * t.weight;
                const int bottom = lower[t.left + i] * (256 - t.weight) + lower[t.right + i] * t.weight;
                out[i] = static_cast<unsigned char>((top * (256 - wy) + bottom * wy + 32768) >> 16);
            }
        }
    }
}

// The beats of the whole stretch, found before the first frame (a pass over
// the decoded stretch, with the audio kept before it as a lead-in) so that
// the dance is on the beat from the first beat on.
void planBeats(BeatFeed& beats, const QxLinuxExtension* extension, const CommandLine& options, const RenderAudio& audio,
               int64_t leadIn) {
    if (!beats.configure(extension, options)) {
        if (options.verbose) printMessage("the plug-in has no beat lock: the dancer follows its own tempo estimate");
        return;
    }
    auto read = [&audio](int64_t from, int64_t frames, float* stereo) { audio.read(from, frames, stereo); };
    beats.planRender(read, audio.sampleRate(), audio.firstFrame(), audio.frameCount(),
                     std::min(leadIn, audio.firstFrame()));
    if (options.verbose && beats.handsInBeats()) {
        printMessage("found %zu beats in the stretch", beats.plannedBeats().size());
    }
}

}  // namespace

int renderOffline(const CommandLine& options, AudioStream& source, const std::string& sourceName,
                  const std::string& output) {
    // The stretch to render, decoded once; the spectrum's window reaches
    // back before its first frame and a little past its last.
    const int rate = source.sampleRate();
    SpectrumAnalyser analyser(rate);
    const int64_t margin = analyser.windowFrames();
    // The beat tracker hears a few seconds before the stretch, to settle.
    const int64_t beatLeadIn = options.beatSource == BeatSource::aubio ? std::llround(leadInSeconds * rate) : 0;
    RenderAudio audio;
    std::string problem;
    int64_t toRead = -1;
    if (source.frameCount() >= 0) toRead = std::max<int64_t>(0, source.frameCount() - std::llround(options.start * rate) + margin);
    if (options.seconds > 0.0) {
        const int64_t wanted = std::llround(options.seconds * rate) + 2 * margin;
        toRead = toRead < 0 ? wanted : std::min(toRead, wanted);
    }
    RenderAudio::Outcome outcome;
    {
        ProgressBar reading(toRead, rate, "reading the audio of " + sourceName);
        outcome = audio.collect(source, options.start, options.seconds, std::max(margin, beatLeadIn), margin, &reading,
                                problem);
    }
    if (outcome == RenderAudio::Outcome::failed) {
        printMessage("%s: %s", sourceName.c_str(), problem.c_str());
        return 1;
    }
    if (outcome == RenderAudio::Outcome::pastTheEnd) {
        printMessage("--start %.3g is past the end of %s (%.1f seconds long)", options.start, sourceName.c_str(),
                     audio.durationSeconds());
        return 2;
    }
    const double seconds = audio.seconds();
    const long frames = std::max(1L, std::lround(seconds * options.fps));

    std::string error;
    std::string tried;
    std::string pluginPath = findPluginPath(tried);
    if (pluginPath.empty()) {
        printMessage("vis_Quavertix.so not found (looked in %s; set QUAVERTIX_PLUGIN)", tried.c_str());
        return 1;
    }
    PluginHost host;
    if (!host.load(pluginPath, error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    const QxLinuxExtension* extension = host.extension();
    if (extension == nullptr || extension->setCaptureBuffer == nullptr || extension->setHostHooks == nullptr) {
        printMessage("%s: the plug-in lacks the Linux extension needed to render", pluginPath.c_str());
        return 1;
    }

    VideoSink sink;
    if (!sink.open(output, options.width, options.height, options.fps, audio, options.verbose, error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    TraceWriter trace;
    if (!options.tracePath.empty() && !trace.open(options.tracePath, error)) {
        printMessage("%s", error.c_str());
        return 1;
    }

    // Rendering needs no display: the plug-in's window lives off screen.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        printMessage("cannot start off-screen rendering: %s", SDL_GetError());
        return 1;
    }

    virtualClock.frame = 0;
    virtualClock.fps = options.fps;
    virtualClock.timeOfDay = static_cast<int64_t>(time(nullptr));
    QxHostHooks hooks = {};
    hooks.clockMs = virtualClockMs;
    hooks.timeOfDay = virtualTimeOfDay;
    hooks.useFixedSeed = options.seedGiven ? 1 : 0;
    hooks.fixedSeed = options.seed;
    extension->setHostHooks(&hooks);
    std::vector<unsigned char> pixels(static_cast<size_t>(options.width) * options.height * 4, 0);
    extension->setCaptureBuffer(pixels.data(), options.width, options.height);
    if (extension->setWindowGeometry != nullptr) extension->setWindowGeometry(0, 0, options.width, options.height);

    BeatFeed beats;
    beats.configure(extension, options);
    static int parentToken;
    if (!host.start(options.lod, &parentToken, error)) {
        printMessage("%s", error.c_str());
        sink.abandon();
        return 1;
    }
    planBeats(beats, extension, options, audio, beatLeadIn);

    // Modules 1 and 2 insist on their own small windows: their frames are read
    // at that size and scaled up to the video's.
    int drawnWidth = options.width, drawnHeight = options.height;
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(window, &drawnWidth, &drawnHeight);
    std::vector<unsigned char> drawn;
    const bool scaled = drawnWidth > 0 && drawnHeight > 0 && (drawnWidth != options.width || drawnHeight != options.height);
    if (scaled) {
        drawn.assign(static_cast<size_t>(drawnWidth) * drawnHeight * 4, 0);
        extension->setCaptureBuffer(drawn.data(), drawnWidth, drawnHeight);
        if (options.verbose) {
            printMessage("the plug-in draws %dx%d at level of detail %d; frames are scaled to %dx%d", drawnWidth, drawnHeight,
                         options.lod, options.width, options.height);
        }
    }

    ProgressBar progress(frames);
    const int window = analyser.windowFrames();
    std::vector<float> recent(static_cast<size_t>(window) * 2);
    bool interrupted = false;
    bool failed = false;
    long frame = 0;
    for (; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) interrupted = true;
        }
        if (interruptRequested()) interrupted = true;
        if (interrupted) break;
        virtualClock.frame = frame;
        const double t = options.start + static_cast<double>(frame) / options.fps;
        beats.renderFrame(1000.0 + frame * 1000.0 / options.fps, t - options.start);
        ModuleRecord* record = host.record();
        audio.read(std::llround(t * rate) - window, window, recent.data());
        analyser.analyse(recent.data(), window, window, record->spectrumData, record->waveformData);
        host.render();
        if (trace.isOpen()) {
            QxFrameState state = {};
            bool valid = extension->getFrameState != nullptr && extension->getFrameState(&state) != 0;
            trace.writeRow(frame, t, spectrumEnergy(record->spectrumData), valid ? &state : nullptr);
        }
        if (scaled) scaleImage(drawn.data(), drawnWidth, drawnHeight, pixels.data(), options.width, options.height);
        if (!sink.writeFrame(pixels.data(), error)) {
            failed = true;
            break;
        }
        progress.update(frame + 1);
    }
    host.stop();
    extension->setCaptureBuffer(nullptr, 0, 0);
    extension->setHostHooks(nullptr);
    if (interrupted || failed) {
        progress.interrupt();
        sink.abandon();
        printMessage("%s", interrupted ? "render interrupted" : error.c_str());
        return 1;
    }
    progress.finish();
    if (!sink.close(error) || !trace.close(error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    printMessage("wrote %s (%ld frames, %.1f seconds of %s)", output.c_str(), frames, seconds, sourceName.c_str());
    return 0;
}

}  // namespace qx
