// A stand-in for vis_Quavertix.so with the same two exports, for testing the
// program without the dancer: it opens an SDL/GL window, draws a few moving
// boxes driven by the energy, the host clock and the seeded generator,
// fills the capture buffer, reports a frame state and forwards keys. Like
// the real one, its window posts a quit message when it goes.
// For the tests it can also act the user and the worst case:
//   FAKE_PLUGIN_KEYS="30=Right;60=2;200=Escape"  keys pressed at those frames
//                     ("90=resize:640x480" resizes the window as a user would)
// Like the real one, its modules 1 and 2 open at 100 x 100 and 200 x 200 and
// the others at the last window's size; it prints its window's size at the
// first frame of each start and whenever it changes, and every title the
// host gives it.
//   FAKE_PLUGIN_FATAL_FRAME=N                    a fatal error at frame N
//   FAKE_PLUGIN_BEATS=FILE                       log the beat lock and every beat handed in
#include "host/linux_host.h"
#include "host/plugin_api.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Draws a few boxes behind a visualizer plug-in's interface: winampVisGetHeader gives getModule,
// whose records lead to Init, Render and Quit, while the extension table takes hooks, sizes, a
// capture buffer and beats. What passes between those calls sits in file-level variables, so one
// window runs at a time. Init opens the window, seeds the generator and restarts the clock and
// frame state; Render reads the spectrum, updates that state, draws and copies the pixels out;
// Quit keeps the size and releases the window. The seed hook and the geometry are read in Init, so
// they have to be set before it.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

QxHostHooks hooks = {};
bool hooksSet = false;
int32_t geometry[4] = {10, 10, 450, 450};
unsigned char* capture = nullptr;
int32_t captureWidth = 0, captureHeight = 0;
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
// 0 until forwardedKeyEventType() has registered a type with SDL; the registered number then stays
// for the life of the process.
uint32_t keyEventType = 0;
void* parent = nullptr;
uint32_t randomState = 1;
QxFrameState state = {};
int32_t startMs = 0;
long renderCount = 0;  // across restarts
int shownWidth = 0, shownHeight = 0;

void pushQuit() {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// The receiver gets the key in three parts: code 0 for a press or 1 for a release, data1 the
// parent from Init, and data2 the key code itself stored in the pointer, not an address to follow.
void pushForwardedKey(SDL_Keycode key, bool pressed) {
    SDL_Event forwarded = {};
    forwarded.type = keyEventType;
    forwarded.user.code = pressed ? 0 : 1;
    forwarded.user.data1 = parent;
    forwarded.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(key));
    SDL_PushEvent(&forwarded);
}

// Presses the keys that FAKE_PLUGIN_KEYS lists for this frame.
void actTheUser(long frame) {
    const char* script = getenv("FAKE_PLUGIN_KEYS");
    for (const char* p = script; p != nullptr && *p != '\0';) {
        char name[32] = {};
        long at = -1;
        int w = 0, h = 0;
        // The resize form is tried first, since "resize:640x480" also fits the general pattern of
        // a number, an equals sign and up to 31 characters. An entry that does not parse leaves at
        // at -1, which matches no frame.
        if (sscanf(p, "%ld=%31[^;]", &at, name) == 2 && at == frame && sscanf(name, "resize:%dx%d", &w, &h) == 2) {
            SDL_SetWindowSize(window, w, h);
        } else if (at == frame) {
            SDL_Keycode key = SDL_GetKeyFromName(name);
            // Escape becomes a quit message here just as watchEvents turns it into one, and is not
            // forwarded as a key.
            if (key == SDLK_ESCAPE) {
                pushQuit();
            } else {
                pushForwardedKey(key, true);
                pushForwardedKey(key, false);
            }
        }
        p = strchr(p, ';');
        if (p != nullptr) ++p;
    }
    const char* fatal = getenv("FAKE_PLUGIN_FATAL_FRAME");
    if (fatal != nullptr && atol(fatal) == frame) {
        FILE* log = fopen("tessivo.log", "w");
        if (log != nullptr) {
            fprintf(log, "%s\n", "fake plug-in: out of vertex slots");
            fclose(log);
        }
        // Ends the whole process from inside Render, so the host gets no return value and finds
        // the reason only in the log, which lies in the working directory.
        exit(1);
    }
}

int32_t clockMs() {
    // The host's clock wins, which lets a render run on video time. SDL's own counter is the
    // fallback, moved up by one so that it starts at 1, not 0.
    if (hooksSet && hooks.clockMs != nullptr) return hooks.clockMs(hooks.user);
    return static_cast<int32_t>(SDL_GetTicks()) + 1;
}

// A fixed seed goes before the host's time of day, and that before the system's time. Init calls
// this at each start, so a restart with a fixed seed repeats the same sequence.
void seed() {
    if (hooksSet && hooks.useFixedSeed) randomState = hooks.fixedSeed;
    else if (hooksSet && hooks.timeOfDay != nullptr) randomState = static_cast<uint32_t>(hooks.timeOfDay(hooks.user));
    else randomState = static_cast<uint32_t>(time(nullptr));
}

uint32_t nextRandom() {
    // The multiplication wraps at 32 bits by design, and the result is bits 16 to 30, so 0 to
    // 32767. From state 1 the new state is 1103527590 and the value 16838.
    randomState = randomState * 1103515245u + 12345u;
    return (randomState >> 16) & 0x7fff;
}

// SDL ignores the result of an event watch, so 1 has no effect. The events pushed from here pass
// through this watch again, but a quit or a forwarded key matches neither branch, so it does not
// loop.
int watchEvents(void*, SDL_Event* event) {
    if (window == nullptr) return 1;
    uint32_t id = SDL_GetWindowID(window);
    if ((event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) && event->key.windowID == id) {
        if (event->key.keysym.sym == SDLK_ESCAPE) {
            if (event->type == SDL_KEYDOWN) pushQuit();
            return 1;
        }
        pushForwardedKey(event->key.keysym.sym, event->type == SDL_KEYDOWN);
    } else if (event->type == SDL_WINDOWEVENT && event->window.windowID == id && event->window.event == SDL_WINDOWEVENT_CLOSE) {
        pushQuit();
    }
    return 1;
}

void box(float x, float y, float w, float h, float r, float g, float b) {
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
}

int32_t fakeInit(ModuleRecord* module);
int32_t fakeRender(ModuleRecord* module);
void fakeQuit(ModuleRecord* module);
void fakeConfig(ModuleRecord*) {}

ModuleRecord modules[5] = {};
const char* descriptions[5] = {"Fake: Normal", "Fake: Very low", "Fake: Low", "Fake: High", "Fake: Very high"};
PluginHeader header = {0x101, "Fake visualizer", nullptr};

int32_t fakeInit(ModuleRecord* module) {
    printf("fake plug-in: Init %s\n", module->description);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    parent = module->parentWindow;
    // Modules 1 and 2 override whatever width and height were set before; the others open at the
    // values left by setWindowGeometry or the last Quit.
    if (module == &modules[1] || module == &modules[2]) geometry[2] = geometry[3] = module == &modules[1] ? 100 : 200;
    // No window is 0 wide, so the first Render after a start prints its size even when it equals
    // the previous window's.
    shownWidth = shownHeight = 0;
    window = SDL_CreateWindow(module->description, geometry[0], geometry[1], geometry[2], geometry[3],
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (window == nullptr) return 1;
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) return 1;
    SDL_AddEventWatch(watchEvents, nullptr);
    seed();
    startMs = clockMs();
    memset(&state, 0, sizeof state);
    state.valid = 1;
    state.tempoBin = 8.0f;
    return 0;
}

int32_t fakeRender(ModuleRecord* module) {
    // The script runs before anything is measured, so a scripted resize can show in the size of
    // this same frame. The first frame is number 0.
    actTheUser(renderCount++);
    int sum = 0;
    for (int i = 0; i < 288; ++i) sum += module->spectrumData[0][i];
    // The sum of 288 bins of channel 0 over 3000: bins of 10 throughout give 2880 / 3000 = 0.96,
    // and silence gives exactly 0.
    float energy = static_cast<float>(sum * (1.0 / 3000.0));
    int32_t now = clockMs();
    float t = (now - startMs) / 1000.0f;
    state.energy = energy;
    // Advances by frame and loudness, not by the clock, and does not fall back until the next Init
    // clears it.
    state.beatPosition += 0.05f + 0.02f * energy;
    state.framesPerSecond = 60.0f;
    for (int j = 0; j < 25; ++j) {
        state.joints[j][0] = 0.1f * j;
        state.joints[j][1] = std::sin(t + j) * (1.0f + energy);
        // With the spark below, a frame takes 26 numbers from the generator, so a picture depends
        // on how many frames were rendered since Init.
        state.joints[j][2] = static_cast<float>(nextRandom() % 100) / 100.0f;
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w != shownWidth || h != shownHeight) printf("fake plug-in: size %dx%d\n", w, h);
    shownWidth = w;
    shownHeight = h;
    glViewport(0, 0, w, h);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    box(-0.9f, -0.9f, 1.8f, 0.2f, 0.5f, 0.4f, 0.3f);  // the stage
    float bob = 0.1f * std::sin(t * 6.0f) * (0.5f + energy);
    box(-0.15f, -0.7f + bob, 0.3f, 0.8f, 0.9f, 0.6f, 0.5f);  // the body
    box(-0.1f, 0.15f + bob, 0.2f, 0.25f, 0.95f, 0.8f, 0.7f);  // the head
    // The left edge falls between -0.8 and 0.85, so the box, 0.1 wide, stays within the -1 to 1
    // that the identity matrices leave visible.
    float spark = static_cast<float>(nextRandom() % 100) / 60.0f - 0.8f;
    box(spark, 0.6f, 0.1f, 0.1f, 1.0f, 1.0f, 0.3f);
    glFinish();
    // Read before the swap, because the back buffer's content is undefined after it. OpenGL counts
    // rows from the bottom, so reading row height - 1 - y puts the top row first in the buffer.
    if (capture != nullptr && captureWidth > 0 && captureHeight > 0) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int y = 0; y < captureHeight; ++y) {
            glReadPixels(0, captureHeight - 1 - y, captureWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                         capture + static_cast<size_t>(y) * captureWidth * 4);
        }
    }
    SDL_GL_SwapWindow(window);
    return 0;
}

// Tests each handle before its release, so it also copes with an Init that stopped halfway. The
// size has to be read before the window is destroyed.
void fakeQuit(ModuleRecord*) {
    printf("fake plug-in: Quit\n");
    if (window != nullptr) SDL_GetWindowSize(window, &geometry[2], &geometry[3]);  // remembered
    SDL_DelEventWatch(watchEvents, nullptr);
    if (context != nullptr) SDL_GL_DeleteContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
    state.valid = 0;
    pushQuit();
}

// Fills the record again at each call and hands out a pointer into the static table, which the
// caller must not free. Init compares that address to tell the modules apart.
ModuleRecord* getModule(int32_t index) {
    if (index < 0 || index > 4) return nullptr;
    ModuleRecord& m = modules[index];
    m.description = descriptions[index];
    m.latencyMs = m.delayMs = m.spectrumChannels = m.waveformChannels = 1;
    m.Config = fakeConfig;
    m.Init = fakeInit;
    m.Render = fakeRender;
    m.Quit = fakeQuit;
    return &m;
}

void setHostHooks(const QxHostHooks* h) {
    hooksSet = h != nullptr;
    if (h != nullptr) hooks = *h;
}
void setWindowGeometry(int32_t l, int32_t t, int32_t w, int32_t h) {
    geometry[0] = l;
    geometry[1] = t;
    geometry[2] = w;
    geometry[3] = h;
}
// Keeps the pointer and not a copy: the buffer must hold w * h * 4 bytes and outlive the Renders
// that write to it. A null pointer or a size of 0 turns capturing off.
void setCaptureBuffer(unsigned char* rgba, int32_t w, int32_t h) {
    capture = rgba;
    captureWidth = w;
    captureHeight = h;
}
// The result is 1 between a successful Init and Quit, else 0; the copy is made either way.
int32_t getFrameState(QxFrameState* out) {
    *out = state;
    return state.valid;
}
uint32_t forwardedKeyEventType() {
    if (keyEventType == 0) keyEventType = SDL_RegisterEvents(1);
    return keyEventType;
}
// Returns the mode asked for, 1 for full screen and 0 for a window, and 0 when no window is open.
int32_t toggleFullscreen() {
    if (window == nullptr) return 0;
    bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return full ? 0 : 1;
}

// "lock MODE ACCENT" and "beat TIME CONFIDENCE CLOCK" (the clock when it came).
void logBeatHook(const char* line) {
    const char* path = getenv("FAKE_PLUGIN_BEATS");
    // Appends and closes for each line, so the log is complete even if the process ends abruptly,
    // and a second run adds to the same file.
    FILE* log = path != nullptr ? fopen(path, "a") : nullptr;
    if (log == nullptr) return;
    fputs(line, log);
    fclose(log);
}
void setBeatLock(int32_t mode, float accent) {
    char line[64];
    snprintf(line, sizeof line, "lock %d %.3f\n", static_cast<int>(mode), static_cast<double>(accent));
    logBeatHook(line);
}
void submitBeat(double timeMs, float confidence) {
    char line[96];
    const int32_t now = hooksSet && hooks.clockMs != nullptr ? hooks.clockMs(hooks.user) : 0;
    snprintf(line, sizeof line, "beat %.3f %.3f %d\n", timeMs, static_cast<double>(confidence), static_cast<int>(now));
    logBeatHook(line);
}

void setWindowTitle(const char* utf8) {
    printf("fake plug-in: title %s\n", utf8 != nullptr ? utf8 : "(none)");
    if (window != nullptr && utf8 != nullptr) SDL_SetWindowTitle(window, utf8);
}

const QxLinuxExtension extension = {3, setHostHooks, setWindowGeometry, setCaptureBuffer, getFrameState,
                                    forwardedKeyEventType, toggleFullscreen, setBeatLock, submitBeat, setWindowTitle};

}  // namespace

FAKE_EXPORT PluginHeader* winampVisGetHeader(void) {
    header.getModule = getModule;
    forwardedKeyEventType();
    return &header;
}

FAKE_EXPORT const QxLinuxExtension* quavertixLinuxExtension(void) { return &extension; }
