#include "app/live_session.h"

#include "app/demo_track.h"
#include "app/messages.h"
#include "app/playlist_control.h"
#include "app/plugin_host.h"
#include "app/spectrum_analyser.h"
#include "app/stderr_silencer.h"
#include "app/trace_writer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qx {

namespace {

constexpr double framesPerSecond = 60.0;
constexpr int outputBufferFrames = 1024;

// What the audio callback shares with the frame loop, under the device lock.
struct OutputShared {
    const float* samples = nullptr;  // interleaved stereo
    int64_t frames = 0;
    int64_t position = 0;  // next frame to hand to the device
    bool paused = false;
    int rate = 44100;
    int bufferFrames = outputBufferFrames;
    // Where the latest block handed to the device starts, and when.
    bool haveBlock = false;
    int64_t blockStart = 0;
    uint64_t blockCounter = 0;
    int64_t heldPosition = 0;  // what is heard while paused or before the first block
    bool fedToTheEnd = false;  // the latest block holds the clip's last frame
};

void SDLCALL fillOutput(void* user, Uint8* stream, int bytes) {
    OutputShared& s = *static_cast<OutputShared*>(user);
    float* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    if (s.paused || s.samples == nullptr) {
        memset(stream, 0, static_cast<size_t>(bytes));
        return;
    }
    // Past the end the last real block keeps the clock, so that what is heard
    // runs on to the end instead of restarting one buffer behind it.
    if (s.position < s.frames || !s.haveBlock) {
        s.blockStart = s.position;
        s.blockCounter = SDL_GetPerformanceCounter();
        s.haveBlock = true;
    }
    s.fedToTheEnd = s.position + frames >= s.frames;
    for (int i = 0; i < frames; ++i) {
        int64_t f = s.position + i;
        bool inside = f < s.frames;
        out[i * 2] = inside ? s.samples[f * 2] : 0.0f;
        out[i * 2 + 1] = inside ? s.samples[f * 2 + 1] : 0.0f;
    }
    s.position = std::min(s.frames, s.position + frames);
}

// The frame being heard: the device plays the block before the one it was
// handed last, so what is audible runs one buffer behind the block's start.
int64_t heardPosition(const OutputShared& s) {
    if (s.paused || !s.haveBlock) return s.heldPosition;
    double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - s.blockCounter) / SDL_GetPerformanceFrequency();
    int64_t heard = s.blockStart - s.bufferFrames + static_cast<int64_t>(elapsed * s.rate);
    // Until the next block arrives the start of the latest one is as far as
    // the device can have got; after the last block, the clip's end.
    heard = std::min(heard, s.fedToTheEnd ? s.frames : s.blockStart);
    return std::max<int64_t>(0, std::min(heard, s.frames));
}

class AudioOutput {
public:
    ~AudioOutput() { close(); }
    bool open(int rate, std::string& error) {
        if (device != 0 && shared.rate == rate) return true;
        close();
        SDL_AudioSpec want = {}, have = {};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = outputBufferFrames;
        want.callback = fillOutput;
        want.userdata = &shared;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            error = std::string("no audio output device: ") + SDL_GetError();
            return false;
        }
        shared.rate = rate;
        shared.bufferFrames = have.samples > 0 ? have.samples : outputBufferFrames;
        return true;
    }
    void close() {
        if (device != 0) SDL_CloseAudioDevice(device);
        device = 0;
    }
    void setClip(const AudioClip& clip) {
        SDL_LockAudioDevice(device);
        shared.samples = clip.samples.data();
        shared.frames = clip.frameCount();
        shared.position = 0;
        shared.heldPosition = 0;
        shared.haveBlock = false;
        shared.fedToTheEnd = false;
        SDL_UnlockAudioDevice(device);
        SDL_PauseAudioDevice(device, 0);
    }
    // Reads the playing state into `state` (position = what is heard).
    void read(PlayerState& state, bool& finished) {
        SDL_LockAudioDevice(device);
        state.position = heardPosition(shared);
        finished = !shared.paused && shared.position >= shared.frames && state.position >= shared.frames;
        SDL_UnlockAudioDevice(device);
    }
    // Applies a changed position or pause from the keys.
    void write(const PlayerState& state, int64_t heardBefore) {
        SDL_LockAudioDevice(device);
        if (state.position != heardBefore) {
            shared.position = state.position;
            shared.heldPosition = state.position;
            shared.haveBlock = false;
            shared.fedToTheEnd = false;
        }
        if (state.paused && !shared.paused) shared.heldPosition = heardPosition(shared);
        shared.paused = state.paused;
        SDL_UnlockAudioDevice(device);
    }

private:
    SDL_AudioDeviceID device = 0;
    OutputShared shared;
};

// Captured audio: the newest samples of a capture device in a ring.
struct CaptureShared {
    std::vector<float> ring = std::vector<float>(1 << 18);  // stereo frames * 2
    int64_t total = 0;                                      // frames captured so far
};

void SDLCALL takeCapture(void* user, Uint8* stream, int bytes) {
    CaptureShared& s = *static_cast<CaptureShared*>(user);
    const float* in = reinterpret_cast<const float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    const int64_t ringFrames = static_cast<int64_t>(s.ring.size() / 2);
    for (int i = 0; i < frames; ++i) {
        int64_t slot = (s.total + i) % ringFrames;
        s.ring[slot * 2] = in[i * 2];
        s.ring[slot * 2 + 1] = in[i * 2 + 1];
    }
    s.total += frames;
}

bool openWindowSystem(bool verbose, std::string& error) {
    if (!displayAvailable(verbose)) {
        error = "no display to open a window on (to make a video instead: quavertix render FILE -o video.mp4)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        return false;
    }
    return true;
}

// The plug-in and its window for a live session, with the key handling.
class LiveDancer {
public:
    explicit LiveDancer(const CommandLine& o) : options(o) {}

    bool start(std::string& error) {
        std::string tried;
        std::string path = findPluginPath(tried);
        if (path.empty()) {
            error = "vis_Quavertix.so not found (looked in " + tried + "; set QUAVERTIX_PLUGIN)";
            return false;
        }
        if (!host.load(path, error)) return false;
        extension = host.extension();
        if (extension != nullptr) {
            if (options.seedGiven && extension->setHostHooks != nullptr) {
                QxHostHooks hooks = {};
                hooks.useFixedSeed = 1;
                hooks.fixedSeed = options.seed;
                extension->setHostHooks(&hooks);
            }
            if (options.sizeGiven && extension->setWindowGeometry != nullptr) {
                extension->setWindowGeometry(64, 64, options.width, options.height);
            }
            keyEventType = extension->forwardedKeyEventType != nullptr ? extension->forwardedKeyEventType() : 0;
        }
        if (!options.tracePath.empty() && !trace.open(options.tracePath, error)) return false;
        if (!host.start(options.lod, this, error)) return false;
        if (options.fullscreen) toggleFullscreen();
        return true;
    }

    void toggleFullscreen() {
        if (extension != nullptr && extension->toggleFullscreen != nullptr) extension->toggleFullscreen();
    }

    // One frame with the given samples heard up to `end`; null: silence.
    void frame(SpectrumAnalyser* analyser, const float* samples, int64_t count, int64_t end, double seconds) {
        ModuleRecord* record = host.record();
        if (record == nullptr) return;
        if (analyser != nullptr) {
            analyser->analyse(samples, count, end, record->spectrumData, record->waveformData);
        } else {
            memset(record->spectrumData, 0, sizeof record->spectrumData);
            memset(record->waveformData, 0, sizeof record->waveformData);
        }
        host.render();
        if (trace.isOpen()) {
            QxFrameState state = {};
            bool valid = extension != nullptr && extension->getFrameState != nullptr && extension->getFrameState(&state) != 0;
            trace.writeRow(frameNumber, seconds, spectrumEnergy(record->spectrumData), valid ? &state : nullptr);
        }
        ++frameNumber;
        // Sixty frames a second whether or not the swap waits for the screen.
        uint64_t frequency = SDL_GetPerformanceFrequency();
        uint64_t due = lastFrame + static_cast<uint64_t>(frequency / framesPerSecond);
        uint64_t now = SDL_GetPerformanceCounter();
        if (lastFrame != 0 && now < due) SDL_Delay(static_cast<Uint32>((due - now) * 1000 / frequency));
        lastFrame = SDL_GetPerformanceCounter();
    }

    // Drains the event queue. Returns false when the session should end;
    // player keys are handed to `onKey`.
    template <typename OnKey>
    bool pumpEvents(OnKey onKey) {
        SDL_Event event;
        bool keepGoing = true;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                keepGoing = false;
                continue;
            }
            SDL_Keycode key = 0;
            if (keyEventType != 0 && event.type == keyEventType && event.user.code == 0) {
                key = static_cast<SDL_Keycode>(reinterpret_cast<intptr_t>(event.user.data2));
            } else if (keyEventType == 0 && event.type == SDL_KEYDOWN) {
                key = event.key.keysym.sym;  // a plug-in without the extension
            }
            if (key == 0) continue;
            if (key == SDLK_f || key == SDLK_F11) {
                toggleFullscreen();
            } else if (key >= SDLK_1 && key <= SDLK_5) {
                restart(static_cast<int>(key - SDLK_0));
            } else if (key == SDLK_ESCAPE) {
                keepGoing = false;
            } else {
                static const struct {
                    SDL_Keycode code;
                    PlayerKey action;
                } table[] = {{SDLK_z, PlayerKey::previous}, {SDLK_x, PlayerKey::play}, {SDLK_c, PlayerKey::pause},
                             {SDLK_v, PlayerKey::stop}, {SDLK_b, PlayerKey::next}, {SDLK_SPACE, PlayerKey::togglePause},
                             {SDLK_LEFT, PlayerKey::seekBack}, {SDLK_RIGHT, PlayerKey::seekForward}};
                for (const auto& entry : table) {
                    if (entry.code == key) onKey(entry.action);
                }
            }
        }
        return keepGoing && (host.running() || !failedRestart);
    }

    bool finish(std::string& error) {
        host.stop();
        return trace.close(error);
    }

private:
    // Restarts within the same loading of the library, as a player does when
    // the user picks another module.
    void restart(int lod) {
        std::string error;
        host.stop();
        // The plug-in's window posts a quit message as it goes; that one is
        // ours, not the user's.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_QUIT);
        if (!host.start(lod, this, error)) {
            printMessage("%s", error.c_str());
            failedRestart = true;
        }
    }

    const CommandLine& options;
    PluginHost host;
    const QxLinuxExtension* extension = nullptr;
    uint32_t keyEventType = 0;
    TraceWriter trace;
    long frameNumber = 0;
    uint64_t lastFrame = 0;
    bool failedRestart = false;
};

// Decodes entries from `index` on until one plays; reports and skips the rest.
bool loadPlayable(const std::vector<PlaylistEntry>& playlist, int& index, int step, AudioClip& clip, bool verbose) {
    for (; index >= 0 && index < static_cast<int>(playlist.size()); index += step) {
        const PlaylistEntry& entry = playlist[static_cast<size_t>(index)];
        if (entry.path.empty()) {
            synthesiseDemoTrack(clip);
            return true;
        }
        std::string problem;
        if (loadAudioFile(entry.path, clip, problem, verbose)) {
            if (verbose) printMessage("playing %s", entry.path.c_str());
            return true;
        }
        printMessage("%s: %s%s", entry.path.c_str(), problem.c_str(), playlist.size() > 1 ? " (skipped)" : "");
    }
    return false;
}

}  // namespace

bool displayAvailable(bool verbose) {
    const char* chosen = getenv("SDL_VIDEODRIVER");
    bool explicitDriver = chosen != nullptr && *chosen != '\0';
    {
        // Probing for a display makes some libraries complain on stderr.
        StderrSilencer quiet(!verbose);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL falls back to its off-screen driver when there is no display; only
    // a user who asks for it gets a window nobody can see.
    bool real = explicitDriver || (driver != nullptr && strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0 &&
                                   strcmp(driver, "evdev") != 0);
    if (!real) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return real;
}

int playPlaylist(const CommandLine& options, const std::vector<PlaylistEntry>& playlist) {
    std::string error;
    if (!openWindowSystem(options.verbose, error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    PlayerState state;
    state.entryCount = static_cast<int>(playlist.size());
    auto clip = std::make_unique<AudioClip>();
    if (!loadPlayable(playlist, state.entry, 1, *clip, options.verbose)) {
        if (playlist.size() > 1) printMessage("no file of the playlist could be played");
        return 1;
    }
    AudioOutput output;
    if (!output.open(clip->sampleRate, error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    LiveDancer dancer(options);
    if (!dancer.start(error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    auto analyser = std::make_unique<SpectrumAnalyser>(clip->sampleRate);
    output.setClip(*clip);
    state.sampleRate = clip->sampleRate;
    state.length = clip->frameCount();

    // Loads another entry; steps over bad files in the direction of travel.
    auto switchTo = [&](int index, int step) {
        auto next = std::make_unique<AudioClip>();
        if (!loadPlayable(playlist, index, step, *next, options.verbose)) return false;
        if (!output.open(next->sampleRate, error)) {
            printMessage("%s", error.c_str());
            return false;
        }
        if (next->sampleRate != clip->sampleRate) analyser = std::make_unique<SpectrumAnalyser>(next->sampleRate);
        output.setClip(*next);  // the callback no longer reads the old clip
        clip = std::move(next);
        state.entry = index;
        state.sampleRate = clip->sampleRate;
        state.length = clip->frameCount();
        state.position = 0;
        state.paused = state.stopped = false;
        return true;
    };

    bool running = true;
    while (running) {
        bool finished = false;
        output.read(state, finished);
        int previousEntry = state.entry;
        int64_t heard = state.position;
        running = dancer.pumpEvents([&](PlayerKey key) {
            if (applyPlayerKey(state, key).changeEntry) {
                int target = state.entry;
                state.entry = previousEntry;
                if (!switchTo(target, target < previousEntry ? -1 : 1)) state.entry = previousEntry;
                previousEntry = state.entry;
                heard = 0;
            }
        });
        if (!running) break;
        output.write(state, heard);
        if (finished) {
            if (state.entry + 1 >= state.entryCount || !switchTo(state.entry + 1, 1)) break;
            continue;
        }
        double seconds = static_cast<double>(state.position) / state.sampleRate;
        dancer.frame(state.stopped ? nullptr : analyser.get(), clip->samples.data(), clip->frameCount(), state.position,
                     seconds);
    }
    output.close();
    if (!dancer.finish(error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    return 0;
}

int captureLive(const CommandLine& options) {
    std::string error;
    if (!openWindowSystem(options.verbose, error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    const char* deviceName = nullptr;
    std::string chosen;
    if (!options.device.empty()) {
        int count = SDL_GetNumAudioDevices(1);
        for (int i = 0; i < count && chosen.empty(); ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 1);
            if (name != nullptr && options.device == name) chosen = name;
        }
        // A unique part of a name will do ("monitor", "USB").
        for (int i = 0; i < count && chosen.empty(); ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 1);
            if (name != nullptr && strcasestr(name, options.device.c_str()) != nullptr) {
                for (int j = i + 1; j < count; ++j) {
                    const char* other = SDL_GetAudioDeviceName(j, 1);
                    if (other != nullptr && strcasestr(other, options.device.c_str()) != nullptr) {
                        printMessage("capture device '%s' is ambiguous: '%s' or '%s' (see quavertix --list-devices)",
                                     options.device.c_str(), name, other);
                        return 1;
                    }
                }
                chosen = name;
            }
        }
        if (chosen.empty()) {
            printMessage("no capture device named '%s' (see quavertix --list-devices)", options.device.c_str());
            return 1;
        }
        deviceName = chosen.c_str();
    }
    CaptureShared shared;
    SDL_AudioSpec want = {}, have = {};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = takeCapture;
    want.userdata = &shared;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(deviceName, 1, &want, &have, 0);
    if (device == 0) {
        printMessage("no audio capture device%s%s: %s", deviceName ? " " : "", deviceName ? deviceName : "", SDL_GetError());
        return 1;
    }
    LiveDancer dancer(options);
    if (!dancer.start(error)) {
        SDL_CloseAudioDevice(device);
        printMessage("%s", error.c_str());
        return 1;
    }
    if (options.verbose) printMessage("capturing from %s", deviceName ? deviceName : "the default capture device");
    SDL_PauseAudioDevice(device, 0);
    SpectrumAnalyser analyser(want.freq);
    std::vector<float> recent(static_cast<size_t>(analyser.windowFrames()) * 2);
    bool paused = false;
    bool running = true;
    while (running) {
        running = dancer.pumpEvents([&](PlayerKey key) {
            if (key == PlayerKey::togglePause || key == PlayerKey::pause) paused = !paused;
        });
        if (!running) break;
        SDL_LockAudioDevice(device);
        const int64_t total = shared.total;
        const int64_t ringFrames = static_cast<int64_t>(shared.ring.size() / 2);
        const int64_t window = analyser.windowFrames();
        for (int64_t i = 0; i < window; ++i) {
            int64_t f = total - window + i;
            bool have = f >= 0;
            int64_t slot = have ? f % ringFrames : 0;
            recent[static_cast<size_t>(i) * 2] = have ? shared.ring[static_cast<size_t>(slot) * 2] : 0.0f;
            recent[static_cast<size_t>(i) * 2 + 1] = have ? shared.ring[static_cast<size_t>(slot) * 2 + 1] : 0.0f;
        }
        SDL_UnlockAudioDevice(device);
        dancer.frame(paused ? nullptr : &analyser, recent.data(), window, window, static_cast<double>(total) / want.freq);
    }
    SDL_CloseAudioDevice(device);
    if (!dancer.finish(error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    return 0;
}

int listAudioDevices() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        printMessage("no audio device: %s", SDL_GetError());
        return 1;
    }
    printf("Audio driver: %s\n", SDL_GetCurrentAudioDriver());
    for (int capture = 0; capture < 2; ++capture) {
        int count = SDL_GetNumAudioDevices(capture);
        printf("%s devices%s:\n", capture ? "Capture" : "Playback",
               capture ? " (for quavertix capture --device NAME; monitors capture what is playing)" : "");
        if (count <= 0) printf("  (none found)\n");
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, capture);
            printf("  %s\n", name != nullptr ? name : "(unnamed)");
        }
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
}

}  // namespace qx
