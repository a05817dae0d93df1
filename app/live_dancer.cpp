#include "app/live_dancer.h"

#include "app/interrupt.h"
#include "app/messages.h"

#include <SDL.h>

#include <chrono>
#include <cstring>

namespace qx {

namespace {

constexpr double framesPerSecond = 60.0;

// The plug-in's clock, set by the program so that it knows which reading
// goes with the audio being heard: milliseconds since the first reading,
// from 1 (0 is no reading).
std::chrono::steady_clock::time_point clockStart = std::chrono::steady_clock::now();

double liveClockMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clockStart).count() + 1.0;
}

int32_t liveClock(void*) { return static_cast<int32_t>(liveClockMs()); }

// The sizes the plug-in's modules give their windows until the user picks one.
int levelSide(int lod) { return lod == 1 ? 100 : lod == 2 ? 200 : 450; }

}  // namespace

std::string trackNameOf(const std::string& artist, const std::string& title, const std::string& path) {
    if (!title.empty()) return artist.empty() ? title : artist + " - " + title;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string windowTitleOf(const std::string& trackName, const char* moduleDescription) {
    std::string title = "quavertix";
    if (!trackName.empty()) title += " - " + trackName;
    if (moduleDescription != nullptr) {
        const char* level = strstr(moduleDescription, ": ");
        title += std::string(" (") + (level != nullptr ? level + 2 : moduleDescription) + ")";
    }
    return title;
}

bool LiveDancer::start(std::string& error) {
    std::string tried;
    std::string path = findPluginPath(tried);
    if (path.empty()) {
        error = "vis_Quavertix.so not found (looked in " + tried + "; set QUAVERTIX_PLUGIN)";
        return false;
    }
    if (!host.load(path, error)) return false;
    extension = host.extension();
    if (extension != nullptr) {
        if (extension->setHostHooks != nullptr) {
            QxHostHooks hooks = {};
            hooks.clockMs = liveClock;
            hooks.useFixedSeed = options.seedGiven ? 1 : 0;
            hooks.fixedSeed = options.seed;
            extension->setHostHooks(&hooks);
        }
        if (options.sizeGiven && extension->setWindowGeometry != nullptr) {
            extension->setWindowGeometry(64, 64, options.width, options.height);
        }
        userSized = options.sizeGiven;
        userWidth = options.width;
        userHeight = options.height;
        keyEventType = extension->forwardedKeyEventType != nullptr ? extension->forwardedKeyEventType() : 0;
    }
    if (!options.tracePath.empty() && !trace.open(options.tracePath, error)) return false;
    if (!beats.configure(extension, options) && options.verbose) {
        printMessage("the plug-in has no beat lock: the dancer follows its own tempo estimate");
    }
    if (!host.start(options.lod, this, error)) return false;
    keepUserSize();
    beats.configure(extension, options);
    showTitle();
    if (options.fullscreen) toggleFullscreen();
    return true;
}

void LiveDancer::setTrackName(const std::string& name) {
    trackName = name;
    showTitle();
}

void LiveDancer::showTitle() {
    const ModuleRecord* record = host.record();
    if (record == nullptr || extension == nullptr || extension->version < 3 || extension->setWindowTitle == nullptr) return;
    extension->setWindowTitle(windowTitleOf(trackName, record->description).c_str());
}

void LiveDancer::keepUserSize() {
    // Levels 1 and 2 open at their own sizes whatever the geometry said.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (window == nullptr || !userSized) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width != userWidth || height != userHeight) SDL_SetWindowSize(window, userWidth, userHeight);
}

void LiveDancer::windowSizeFor(int lod, int& width, int& height) const {
    if (userSized) {
        width = userWidth;
        height = userHeight;
    } else {
        width = height = levelSide(lod);
    }
}

void LiveDancer::hear(const float* stereo, int64_t frames, int64_t end, int rate) {
    beats.hearLive(stereo, frames, end, rate, liveClockMs());
}

void LiveDancer::toggleFullscreen() {
    if (extension != nullptr && extension->toggleFullscreen != nullptr) fullscreen = extension->toggleFullscreen() != 0;
}

void LiveDancer::frame(SpectrumAnalyser* analyser, const float* samples, int64_t count, int64_t end, double seconds) {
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

bool LiveDancer::pumpEvents(const std::function<void(PlayerKey)>& onKey) {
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
    return keepGoing && !interruptRequested() && (host.running() || !failedRestart);
}

bool LiveDancer::finish(std::string& error) {
    host.stop();
    return trace.close(error);
}

// Restarts within the same loading of the library, as a player does when
// the user picks another module.
void LiveDancer::restart(int lod) {
    std::string error;
    // The plug-in keeps its window's place for the next start; the size is
    // the program's to keep: a size the user gave the window stays across
    // levels, and until then every level opens at its own size (on its own
    // the plug-in would keep the small size of levels 1 and 2 for good).
    // The plug-in's context, and so its window, is current on this thread.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    int left = 64, top = 64;
    if (window != nullptr && !fullscreen) {
        int width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
        SDL_GetWindowPosition(window, &left, &top);
        SDL_GetWindowSize(window, &width, &height);
        windowSizeFor(host.lod(), expectedWidth, expectedHeight);
        if (width > 0 && height > 0 && (width != expectedWidth || height != expectedHeight)) {
            userSized = true;
            userWidth = width;
            userHeight = height;
        }
    }
    const bool wasFullscreen = fullscreen;
    int width = 0, height = 0;
    windowSizeFor(lod, width, height);
    fullscreen = false;
    host.stop();
    // The plug-in's window posts a quit message as it goes; that one is
    // ours, not the user's.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_QUIT);
    // After the stop, which remembers the closing window's own geometry.
    if (window != nullptr && extension != nullptr && extension->setWindowGeometry != nullptr) {
        extension->setWindowGeometry(left, top, width, height);
    }
    if (!host.start(lod, this, error)) {
        printMessage("%s", error.c_str());
        failedRestart = true;
        return;
    }
    keepUserSize();
    beats.configure(extension, options);
    showTitle();
    if (wasFullscreen) toggleFullscreen();
}

}  // namespace qx
