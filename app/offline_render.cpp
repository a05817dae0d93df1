#include "app/offline_render.h"

#include "app/beat_feed.h"
#include "app/draw_processes.h"
#include "app/frame_pipeline.h"
#include "app/frame_scaler.h"
#include "app/frame_sink.h"
#include "app/interrupt.h"
#include "app/messages.h"
#include "app/plugin_host.h"
#include "app/progress_bar.h"
#include "app/render_audio.h"
#include "app/spectrum_analyser.h"
#include "app/trace_writer.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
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

// What happens to a drawn frame on the encoding threads: scaled to the
// output's size where it was drawn at another, then encoded by the sink;
// and on the writer thread: handed to the sink in order.
class RenderStages : public FrameStages {
public:
    RenderStages(const FrameScaler& s, FrameSink& k, int workers, size_t frameBytes, DrawProcesses* d)
        : scaler(s), sink(k), drawers(d) {
        if (!scaler.passesThrough()) scratch.assign(static_cast<size_t>(workers), std::vector<unsigned char>(frameBytes));
    }
    bool prepare(FrameSlot& slot, int worker, std::string& error) override {
        const unsigned char* rgba = slot.pixels != nullptr ? slot.pixels : slot.drawn.data();
        if (!scaler.passesThrough()) {
            unsigned char* scaled = scratch[static_cast<size_t>(worker)].data();
            scaler.scale(rgba, scaled);
            releasePixels(slot);
            rgba = scaled;
        }
        const bool encoded = sink.encode(slot.frame, rgba, slot.output, worker, error);
        releasePixels(slot);
        return encoded;
    }
    bool commit(FrameSlot& slot, std::string& error) override { return sink.write(slot.frame, slot.output, error); }

private:
    // A frame drawn by another process goes back to it once read.
    void releasePixels(FrameSlot& slot) {
        if (slot.pixels == nullptr || drawers == nullptr) return;
        drawers->release(slot.pixelsOwner, slot.pixelsSlot);
        slot.pixels = nullptr;
    }

    const FrameScaler& scaler;
    FrameSink& sink;
    DrawProcesses* drawers;
    std::vector<std::vector<unsigned char>> scratch;  // per worker
};

// The largest drawn frame, in each direction (beyond it a smoother frame is
// not worth the memory and the time).
constexpr int maxDrawnSide = 8192;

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
    const int64_t leadOut =
        leadIn > 0 ? std::min<int64_t>(audio.framesAfter(), std::llround(leadOutSeconds * audio.sampleRate())) : 0;
    beats.planRender(read, audio.sampleRate(), audio.firstFrame(), audio.frameCount(),
                     std::min(leadIn, audio.firstFrame()), leadOut);
    if (options.verbose && beats.handsInBeats()) {
        printMessage("found %zu beats in the stretch", beats.plannedBeats().size());
    }
}


// Starts the plug-in off screen on the virtual clock and finds the beats;
// gives the size the plug-in really draws: the size asked for, except that
// modules 1 and 2 insist on their own small windows, whose frames are fitted
// into the video's. The same in the parent and in every drawing process.
bool startPlugin(const CommandLine& options, PluginHost& host, BeatFeed& beats, const RenderAudio& audio,
                 int64_t beatLeadIn, int quality, int& drawnWidth, int& drawnHeight, std::string& error) {
    // Rendering needs no display: the plug-in's window lives off screen.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start off-screen rendering: ") + SDL_GetError();
        return false;
    }
    const QxLinuxExtension* extension = host.extension();
    QxHostHooks hooks = {};
    hooks.clockMs = virtualClockMs;
    hooks.timeOfDay = virtualTimeOfDay;
    hooks.useFixedSeed = options.seedGiven ? 1 : 0;
    hooks.fixedSeed = options.seed;
    extension->setHostHooks(&hooks);
    if (extension->setWindowGeometry != nullptr) {
        extension->setWindowGeometry(0, 0, options.width * quality, options.height * quality);
    }
    beats.configure(extension, options);
    static int parentToken;
    if (!host.start(options.lod, &parentToken, error)) return false;
    planBeats(beats, extension, options, audio, beatLeadIn);
    drawnWidth = options.width * quality;
    drawnHeight = options.height * quality;
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(window, &drawnWidth, &drawnHeight);
    if (drawnWidth <= 0 || drawnHeight <= 0) {
        drawnWidth = options.width * quality;
        drawnHeight = options.height * quality;
    }
    return true;
}

// What the plug-in hears at each frame: the virtual clock, the beats ahead
// and the spectrum and waveform of the audio heard then.
class FrameFeed {
public:
    FrameFeed(const CommandLine& o, const RenderAudio& a, BeatFeed& b)
        : options(o), audio(a), beats(b), analyser(a.sampleRate()),
          recent(static_cast<size_t>(analyser.windowFrames()) * 2) {}
    // Returns the frame's time in the audio, in seconds.
    double prepare(long frame, ModuleRecord* record) {
        virtualClock.frame = frame;
        const double t = options.start + static_cast<double>(frame) / options.fps;
        beats.renderFrame(1000.0 + frame * 1000.0 / options.fps, t - options.start);
        const int window = analyser.windowFrames();
        audio.read(std::llround(t * audio.sampleRate()) - window, window, recent.data());
        analyser.analyse(recent.data(), window, window, record->spectrumData, record->waveformData);
        return t;
    }

private:
    const CommandLine& options;
    const RenderAudio& audio;
    BeatFeed& beats;
    SpectrumAnalyser analyser;
    std::vector<float> recent;
};

// Slots of shared memory per drawing process: one being drawn, one being
// encoded, one waiting.
constexpr int drawProcessSlots = 3;

// How many processes draw: --jobs, or the machine's default; 1 when the
// plug-in cannot advance a frame without drawing it, or when the render is a
// single frame. Within a bound on the shared memory.
int drawProcessCount(const CommandLine& options, const QxLinuxExtension* extension, long frames, int quality) {
    int jobs = options.jobs > 0 ? options.jobs : defaultDrawProcesses();
    if (extension->version < 4 || extension->setFrameDrawing == nullptr) jobs = 1;
    jobs = static_cast<int>(std::min<long>(jobs, frames));
    // Modules 1 and 2 draw small windows of their own; a bound on those.
    const size_t side = 1024;
    const size_t drawn = std::max(static_cast<size_t>(options.width) * quality * options.height * quality, side * side) * 4;
    const size_t bound = size_t(1) << 30;
    while (jobs > 1 && drawn * drawProcessSlots * static_cast<size_t>(jobs) > bound) --jobs;
    return std::max(1, jobs);
}

// A drawing process: runs the plug-in over every frame as the parent does,
// draws frames index, index + jobs, ... into its shared slots and hands them
// over. Returns the exit status.
int runDrawProcess(DrawProcesses& drawers, int index, int jobs, const CommandLine& options, PluginHost& host,
                   const RenderAudio& audio, int64_t beatLeadIn, int quality, long frames) {
    const QxLinuxExtension* extension = host.extension();
    BeatFeed beats;
    int drawnWidth = 0, drawnHeight = 0;
    std::string error;
    if (!startPlugin(options, host, beats, audio, beatLeadIn, quality, drawnWidth, drawnHeight, error) ||
        !drawers.shareFrames(drawnWidth, drawnHeight, error)) {
        drawers.sendError(error);
        drawers.waitForParent();
        return 1;
    }
    FrameFeed feed(options, audio, beats);
    long drawn = 0;
    for (long frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        const bool mine = frame % jobs == index;
        int slot = -1;
        if (mine) {
            unsigned char* pixels = drawers.nextSlot(drawn, slot);
            if (pixels == nullptr) return 1;  // the parent has stopped
            extension->setCaptureBuffer(pixels, drawnWidth, drawnHeight);
        }
        extension->setFrameDrawing(mine ? 1 : 0);
        feed.prepare(frame, host.record());
        host.render();
        if (mine) {
            if (!drawers.sendFrame(frame, slot)) return 1;
            ++drawn;
        }
    }
    host.stop();
    drawers.waitForParent();
    return 0;
}
}  // namespace

int renderOffline(const CommandLine& options, AudioStream& source, const std::string& sourceName,
                  const std::string& output) {
    const bool pngFrames = writesPngFrames(output);
    if (!pngFrames && (options.width % 2 != 0 || options.height % 2 != 0)) {
        printMessage("--size %dx%d: H.264 video needs an even width and height (try %dx%d, or PNG frames)", options.width,
                     options.height, options.width & ~1, options.height & ~1);
        return 2;
    }
    // The stretch to render, decoded once; the spectrum's window reaches
    // back before its first frame and a little past its last.
    const int rate = source.sampleRate();
    SpectrumAnalyser analyser(rate);
    const int64_t margin = analyser.windowFrames();
    // The beat analysis hears some of the audio before and after the stretch.
    const bool aubio = options.beatSource == BeatSource::aubio;
    const int64_t beatLeadIn = aubio ? std::llround(leadInSeconds * rate) : 0;
    const int64_t before = std::min<int64_t>(std::max(margin, beatLeadIn), std::llround(options.start * rate));
    const int64_t after = std::max<int64_t>(margin, aubio ? std::llround(leadOutSeconds * rate) : 0);
    RenderAudio audio;
    std::string problem;
    int64_t toRead = -1;
    if (source.frameCount() >= 0) toRead = std::max<int64_t>(0, source.frameCount() - std::llround(options.start * rate) + before);
    if (options.seconds > 0.0) {
        const int64_t wanted = std::llround(options.seconds * rate) + before + after;
        toRead = toRead < 0 ? wanted : std::min(toRead, wanted);
    }
    RenderAudio::Outcome outcome;
    {
        ProgressBar reading(toRead, rate, "reading the audio of " + sourceName);
        outcome = audio.collect(source, options.start, options.seconds, std::max(margin, beatLeadIn), after, &reading,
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

    // Smooth edges: the frame is drawn larger and averaged down.
    int quality = options.quality;
    while (quality > 1 && (options.width * quality > maxDrawnSide || options.height * quality > maxDrawnSide)) --quality;
    if (quality != options.quality && (options.qualityGiven || options.verbose)) {
        printMessage("--quality %d would draw larger than %dx%d: rendering at quality %d", options.quality, maxDrawnSide,
                     maxDrawnSide, quality);
    }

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

    virtualClock.frame = 0;
    virtualClock.fps = options.fps;
    virtualClock.timeOfDay = static_cast<int64_t>(time(nullptr));

    // Drawing processes, started before anything of SDL, the output or the
    // threads: each is this process as it stands, with the audio.
    const int jobs = drawProcessCount(options, extension, frames, quality);
    DrawProcesses drawers;
    if (jobs > 1) {
        const int index = drawers.start(jobs, drawProcessSlots, error);
        if (index >= 0) {
            // llvmpipe's rasteriser threads, shared out between the drawing
            // processes unless the user chose their number (measured: 2 each
            // for 8 processes on 15 cores draws faster than 15 each).
            if (getenv("LP_NUM_THREADS") == nullptr) {
                const int each = std::max(1, (availableProcessors() + jobs - 1) / jobs);
                setenv("LP_NUM_THREADS", std::to_string(each).c_str(), 1);
            }
            // The parent's plug-in says what there is to say, once.
            silencePluginOutput();
            CommandLine quiet = options;
            quiet.verbose = false;
            _exit(runDrawProcess(drawers, index, jobs, quiet, host, audio, beatLeadIn, quality, frames));
        }
        if (!error.empty()) {
            printMessage("%s", error.c_str());
            return 1;
        }
        if (options.verbose) printMessage("drawing in %d processes", jobs);
    }

    struct stat existing;
    const bool replacing = !pngFrames && stat(output.c_str(), &existing) == 0;
    SinkRequest request;
    request.path = output;
    request.width = options.width;
    request.height = options.height;
    request.fps = options.fps;
    request.audio = &audio;
    request.overwrite = options.overwrite;
    request.verbose = options.verbose;
    std::unique_ptr<FrameSink> sink = openFrameSink(request, error);
    if (!sink) {
        printMessage("%s", error.c_str());
        return 1;
    }
    TraceWriter trace;
    if (!options.tracePath.empty() && !trace.open(options.tracePath, error)) {
        sink->abandon();
        printMessage("%s", error.c_str());
        return 1;
    }

    BeatFeed beats;
    int drawnWidth = 0, drawnHeight = 0;
    if (!startPlugin(options, host, beats, audio, beatLeadIn, quality, drawnWidth, drawnHeight, error)) {
        printMessage("%s", error.c_str());
        sink->abandon();
        return 1;
    }
    const FrameScaler scaler(drawnWidth, drawnHeight, options.width, options.height);
    if (options.verbose) {
        printMessage("the plug-in draws %dx%d at level of detail %d; frames are %s %dx%d", drawnWidth, drawnHeight,
                     options.lod, scaler.passesThrough() ? "written at" : "scaled to", options.width, options.height);
    }

    // The ring: enough slots to keep every encoding thread busy while the
    // next frame is drawn, within a bound on memory. Frames drawn by other
    // processes stay in their memory until encoded.
    const size_t drawnBytes = static_cast<size_t>(drawnWidth) * drawnHeight * 4;
    const size_t frameBytes = static_cast<size_t>(options.width) * options.height * 4;
    const int workers = std::min(availableProcessors(), 16);
    const size_t memoryBound = size_t(512) << 20;
    const size_t slotBytes = (jobs > 1 ? 0 : drawnBytes) + frameBytes;
    const int slots = static_cast<int>(std::max<size_t>(3, std::min<size_t>(workers + 3, memoryBound / slotBytes)));
    if (!sink->prepareWorkers(workers, error)) {
        host.stop();
        sink->abandon();
        printMessage("%s", error.c_str());
        return 1;
    }
    RenderStages stages(scaler, *sink, workers, frameBytes, jobs > 1 ? &drawers : nullptr);
    FramePipeline pipeline(stages, slots, workers);
    if (jobs > 1) extension->setFrameDrawing(0);

    ProgressBar progress(frames);
    FrameFeed feed(options, audio, beats);
    bool interrupted = false;
    bool failed = false;
    for (long frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) interrupted = true;
        }
        if (interruptRequested()) interrupted = true;
        if (interrupted) break;
        FrameSlot* slot = pipeline.acquire();
        if (slot == nullptr) {
            failed = true;
            break;
        }
        slot->frame = frame;
        if (jobs <= 1) {
            slot->drawn.resize(drawnBytes);
            extension->setCaptureBuffer(slot->drawn.data(), drawnWidth, drawnHeight);
        }
        ModuleRecord* record = host.record();
        const double t = feed.prepare(frame, record);
        host.render();
        if (jobs > 1) {
            int shared = -1;
            slot->pixels = drawers.receive(frame, drawnWidth, drawnHeight, shared, interruptRequested, error);
            if (slot->pixels == nullptr) {
                if (error.empty()) {
                    interrupted = true;
                } else {
                    failed = true;
                }
                break;
            }
            slot->pixelsOwner = static_cast<int>(frame % jobs);
            slot->pixelsSlot = shared;
        }
        // A row for every frame handed on, and only for those.
        if (trace.isOpen()) {
            QxFrameState state = {};
            bool valid = extension->getFrameState != nullptr && extension->getFrameState(&state) != 0;
            trace.writeRow(frame, t, spectrumEnergy(record->spectrumData), valid ? &state : nullptr);
        }
        pipeline.submit(slot);
        progress.update(frame + 1);
    }
    std::string drawError = error;
    if (jobs > 1 && (interrupted || failed)) drawers.abandon();
    host.stop();
    extension->setCaptureBuffer(nullptr, 0, 0);
    extension->setHostHooks(nullptr);
    if (jobs > 1) extension->setFrameDrawing(1);
    // Every frame handed on is finished, even after an interruption, so the
    // frames on disk are whole and counted.
    if (!pipeline.finish(error)) {
        if (!failed) drawError = error;
        failed = true;
    }
    if (jobs > 1 && !interrupted && !failed && !drawers.finish(drawError)) failed = true;
    if (interrupted || failed) {
        progress.interrupt();
        sink->abandon();
        const long written = pipeline.committedFrames();
        if (failed) {
            printMessage("%s", drawError.c_str());
        } else if (pngFrames && written > 0) {
            printMessage("render interrupted: %ld frames written to %s (%s to %s)", written, output.c_str(),
                         pngFrameName(0).c_str(), pngFrameName(written - 1).c_str());
        } else if (pngFrames) {
            printMessage("render interrupted: no frames written to %s", output.c_str());
        } else {
            printMessage("render interrupted: %s", replacing ? (output + " is left as it was").c_str() : "no video written");
        }
        return 1;
    }
    progress.finish();
    if (!sink->close(error) || !trace.close(error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    printMessage("wrote %s (%ld frames, %.1f seconds of %s)", output.c_str(), frames, seconds, sourceName.c_str());
    return 0;
}

}  // namespace qx
