// The platform services over SDL2. The visualization window is an SDL window
// with an OpenGL context; an event watch hands its events to the shared
// message handling as they are queued, the way Windows calls the window
// procedure. SDL has no device contexts: the window stands in for one.
#include <SDL.h>

#include <atomic>
#include <cstring>

#include "host/plugin_api.h"

#include "window/sdl_window.h"
#include "window/vis_window.h"

namespace qx::platform {

namespace {

const char* const moduleKey = "quavertix.module";

bool classRegistered = false;
std::atomic<SDL_threadID> ownerThread{0};
SDL_Window* watchedWindow = nullptr;
Uint32 watchedWindowId = 0;
Uint32 keyEventType = 0;
int windowedWidth = 0;
int windowedHeight = 0;
int windowedLeft = 0;
int windowedTop = 0;
bool coveringDisplay = false;  // "fullscreen" made by hand: borderless over the display
int32_t viewportWidth = 0;     // the client size the viewport was last set for
int32_t viewportHeight = 0;
char hostTitle[256] = {};  // empty: the module's description

KeyMessage keyMessage(const SDL_KeyboardEvent& e) {
    return KeyMessage{static_cast<int32_t>(e.keysym.sym), e.type == SDL_KEYDOWN, 0, 0};
}

// The window's messages that need the rendering context wait here, in the
// order they came, for runPendingMessages on the window's thread: the watch
// itself runs inside SDL's lock of the event watchers, where no frame is to
// be drawn. Beyond the capacity, further moves and exposures are dropped
// (their frames would show the same picture) and a new size replaces a
// waiting one.
enum class Pending { size, move, paint };
constexpr int pendingCapacity = 16;
Pending pendingKinds[pendingCapacity];
int pendingCount = 0;
int32_t pendingWidth = 0;
int32_t pendingHeight = 0;

void addPending(Pending kind) {
    if (kind == Pending::size) {
        for (int i = 0; i < pendingCount; ++i) {
            if (pendingKinds[i] == Pending::size) return;  // the waiting one takes the new size
        }
    }
    if (pendingCount == pendingCapacity) {
        if (kind != Pending::size) return;
        // A size always finds room: it replaces the oldest frame.
        for (int i = 0; i + 1 < pendingCount; ++i) pendingKinds[i] = pendingKinds[i + 1];
        --pendingCount;
    }
    pendingKinds[pendingCount++] = kind;
}

int SDLCALL watchEvents(void*, SDL_Event* e) {
    // SDL calls a watch on whichever thread queues the event (the audio
    // thread announces devices, for one). The window and everything of the
    // plug-in belong to the thread that created it.
    if (SDL_ThreadID() != ownerThread.load()) return 0;
    if (watchedWindow == nullptr) return 0;
    switch (e->type) {
    case SDL_WINDOWEVENT:
        if (e->window.windowID != watchedWindowId) break;
        switch (e->window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            pendingWidth = e->window.data1;
            pendingHeight = e->window.data2;
            addPending(Pending::size);
            break;
        case SDL_WINDOWEVENT_MOVED:
            addPending(Pending::move);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            addPending(Pending::paint);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // The host ends the module (Quit) when it sees the quit event.
            postQuit();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e->key.windowID == watchedWindowId) onWindowKey(watchedWindow, keyMessage(e->key));
        break;
    default:
        break;
    }
    return 0;
}

// Windows on a display get smooth edges where the driver can multisample;
// off-screen windows (offline rendering, which smooths its own way, and the
// tests' pictures) draw exactly as they always did.
bool wantsMultisampling() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0;
}

void requestMultisampling(bool on) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, on ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, on ? 4 : 0);
}

// The size of the window's GL surface as the X server has it. SDL takes a
// fullscreen request as granted at once and reports the display's size;
// with no window manager to grant it, the window keeps its old size. Only
// on X11 with GLX; elsewhere SDL's sizes are what the surface has (the
// offscreen driver's surface never changes size, whatever the window's).
using GlxCurrentDisplay = void* (*)();
using GlxCurrentDrawable = unsigned long (*)();
using GlxQueryDrawable = void (*)(void*, unsigned long, int, unsigned int*);
constexpr int glxWidth = 0x801D;
constexpr int glxHeight = 0x801E;
GlxCurrentDisplay glxCurrentDisplay = nullptr;
GlxCurrentDrawable glxCurrentDrawable = nullptr;
GlxQueryDrawable glxQueryDrawable = nullptr;

void findSurfaceQuery() {
    glxCurrentDisplay = nullptr;
    glxCurrentDrawable = nullptr;
    glxQueryDrawable = nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || strcmp(driver, "x11") != 0) return;
    glxCurrentDisplay = reinterpret_cast<GlxCurrentDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    glxCurrentDrawable = reinterpret_cast<GlxCurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    glxQueryDrawable = reinterpret_cast<GlxQueryDrawable>(SDL_GL_GetProcAddress("glXQueryDrawable"));
}

bool surfaceSize(int32_t& width, int32_t& height) {
    if (glxCurrentDisplay == nullptr || glxCurrentDrawable == nullptr || glxQueryDrawable == nullptr) return false;
    void* display = glxCurrentDisplay();
    const unsigned long drawable = glxCurrentDrawable();
    if (display == nullptr || drawable == 0) return false;
    unsigned int w = 0, h = 0;
    glxQueryDrawable(display, drawable, glxWidth, &w);
    glxQueryDrawable(display, drawable, glxHeight, &h);
    if (w == 0 || h == 0) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// The viewport follows the surface the window really has.
void sizeChanged(Handle window, int32_t width, int32_t height) {
    surfaceSize(width, height);
    viewportWidth = width;
    viewportHeight = height;
    onWindowSize(window, width, height);
}

void requestPixelFormat() {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    requestMultisampling(false);
}

}  // namespace

bool registerWindowClass(void*) {
    if (classRegistered) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    classRegistered = true;
    return true;
}

void unregisterWindowClass(void*) {
    if (!classRegistered) return;
    classRegistered = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Handle createWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, void*, void*) {
    // SDL fixes the pixel format when the window is created; without OpenGL
    // the window still opens, and the pixel format fails as on Windows.
    requestPixelFormat();
    const Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
    if (hostTitle[0] != '\0') title = hostTitle;
    SDL_Window* window = nullptr;
    if (wantsMultisampling()) {
        // Kept for the context's creation; the next window asks afresh.
        requestMultisampling(true);
        window = SDL_CreateWindow(title, x, y, width, height, flags | SDL_WINDOW_OPENGL);
        if (window == nullptr) requestMultisampling(false);
    }
    if (window == nullptr) window = SDL_CreateWindow(title, x, y, width, height, flags | SDL_WINDOW_OPENGL);
    if (window == nullptr) window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (window == nullptr) return nullptr;

    // On Windows the creation, size and move messages arrive inside the
    // creation call; here they are made to.
    watchedWindow = window;
    watchedWindowId = SDL_GetWindowID(window);
    pendingCount = 0;
    ownerThread = SDL_ThreadID();
    onWindowCreate(window);
    SDL_AddEventWatch(watchEvents, nullptr);
    findSurfaceQuery();
    coveringDisplay = false;
    int32_t w = 0;
    int32_t h = 0;
    clientSize(window, w, h);
    sizeChanged(window, w, h);
    onWindowMove(window);
    return window;
}

void destroyWindow(Handle window) {
    if (window == nullptr) return;
    if (window == watchedWindow) {
        // What the window's last moves and sizes left is still remembered;
        // their frames are not drawn any more.
        for (int i = 0; i < pendingCount; ++i) {
            if (pendingKinds[i] == Pending::size) sizeChanged(window, pendingWidth, pendingHeight);
            if (pendingKinds[i] == Pending::move) rememberWindowPosition(window);
        }
        pendingCount = 0;
    }
    onWindowDestroy(window);
    if (window == watchedWindow) {
        SDL_DelEventWatch(watchEvents, nullptr);
        watchedWindow = nullptr;
        watchedWindowId = 0;
        ownerThread = 0;
    }
    SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}

void runPendingMessages(Handle window) {
    if (window == nullptr || window != watchedWindow) return;
    // Taken off the list first: a frame's swap may queue new messages.
    Pending kinds[pendingCapacity];
    const int count = pendingCount;
    for (int i = 0; i < count; ++i) kinds[i] = pendingKinds[i];
    const int32_t width = pendingWidth;
    const int32_t height = pendingHeight;
    pendingCount = 0;
    for (int i = 0; i < count; ++i) {
        switch (kinds[i]) {
        case Pending::size: sizeChanged(window, width, height); break;
        case Pending::move: onWindowMove(window); break;
        case Pending::paint: onWindowPaint(window); break;
        }
    }
    // However the size changed (a window manager granting fullscreen late,
    // when SDL already reports the new size, sends no event).
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    if (surfaceSize(surfaceWidth, surfaceHeight) && (surfaceWidth != viewportWidth || surfaceHeight != viewportHeight)) {
        sizeChanged(window, surfaceWidth, surfaceHeight);
    }
}

void attachModule(Handle window, ModuleRecord* module) {
    SDL_SetWindowData(static_cast<SDL_Window*>(window), moduleKey, module);
}

ModuleRecord* attachedModule(Handle window) {
    return static_cast<ModuleRecord*>(SDL_GetWindowData(static_cast<SDL_Window*>(window), moduleKey));
}

// Window managers draw the frame outside SDL's window: the outer size is the
// client size, and the position is that of the client area.
void clientSize(Handle window, int32_t& width, int32_t& height) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &w, &h);
    width = w;
    height = h;
}

void outerPosition(Handle window, int32_t& left, int32_t& top) {
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(static_cast<SDL_Window*>(window), &x, &y);
    left = x;
    top = y;
}

void resizeWindow(Handle window, int32_t width, int32_t height) {
    SDL_SetWindowSize(static_cast<SDL_Window*>(window), width, height);
}

// Linux hosts set the plug-in up through the extension; there is no file.
bool readSetting(const char*, char*, int32_t) { return false; }

bool isMinimised(Handle window) {
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window)) & SDL_WINDOW_MINIMIZED) != 0;
}

void workAreaSize(Handle window, int32_t& width, int32_t& height) {
    SDL_Rect area{0, 0, 0, 0};
    const int display = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window));
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0) area.w = area.h = 0;
    width = area.w;
    height = area.h;
}

void showWindow(Handle window) { SDL_ShowWindow(static_cast<SDL_Window*>(window)); }

void validateWindow(Handle) {}

void messageBox(void* owner, const char* text, const char* caption) {
    // The host's window is not an SDL window: only our own can own the box.
    SDL_Window* parent = owner == watchedWindow ? watchedWindow : nullptr;
    SDL_ShowSimpleMessageBox(0, caption, text, parent);
}

Handle getDeviceContext(Handle window) { return window; }

void releaseDeviceContext(Handle, Handle) {}

int32_t setupPixelFormat(Handle deviceContext) {
    if (deviceContext == nullptr) return 0;
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(deviceContext)) & SDL_WINDOW_OPENGL) != 0 ? 1 : 0;
}

Handle createContext(Handle deviceContext) {
    if (setupPixelFormat(deviceContext) == 0) return nullptr;
    return SDL_GL_CreateContext(static_cast<SDL_Window*>(deviceContext));
}

void makeCurrent(Handle deviceContext, Handle context) {
    if (deviceContext == nullptr) return;
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(deviceContext), context);
}

void deleteContext(Handle context) {
    if (context != nullptr) SDL_GL_DeleteContext(context);
}

void swapBuffers(Handle deviceContext) {
    if (deviceContext != nullptr) SDL_GL_SwapWindow(static_cast<SDL_Window*>(deviceContext));
}

void postQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

uint32_t forwardedKeyEventType() {
    if (keyEventType == 0) keyEventType = SDL_RegisterEvents(1);
    return keyEventType;
}

void forwardKey(void* parentWindow, const KeyMessage& key) {
    SDL_Event e{};
    e.type = forwardedKeyEventType();
    e.user.code = key.down ? 0 : 1;
    e.user.data1 = parentWindow;
    e.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(key.key));
    SDL_PushEvent(&e);
}

void setHostTitle(Handle window, const char* utf8) {
    size_t length = utf8 != nullptr ? strlen(utf8) : 0;
    if (length >= sizeof hostTitle) {
        // Cut before a continuation byte never splits a character.
        length = sizeof hostTitle - 1;
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) --length;
    }
    if (length > 0) memcpy(hostTitle, utf8, length);
    hostTitle[length] = '\0';
    SDL_Window* w = static_cast<SDL_Window*>(window);
    if (w == nullptr) return;
    const ModuleRecord* module = attachedModule(window);
    if (hostTitle[0] != '\0') {
        SDL_SetWindowTitle(w, hostTitle);
    } else if (module != nullptr) {
        SDL_SetWindowTitle(w, module->description);
    }
}

// Whether the window's surface has the display's size, waiting a little
// for a window manager to grant it.
bool coversDisplay(const SDL_Rect& display) {
    for (int wait = 0; wait < 30; ++wait) {
        int32_t w = 0, h = 0;
        if (!surfaceSize(w, h)) return true;  // nothing tells otherwise
        if (w == display.w && h == display.h) return true;
        SDL_Delay(10);
    }
    return false;
}

int32_t toggleFullscreen(Handle window) {
    SDL_Window* w = static_cast<SDL_Window*>(window);
    if (w == nullptr) return 0;
    if (coveringDisplay) {
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowPosition(w, windowedLeft, windowedTop);
        SDL_SetWindowSize(w, windowedWidth, windowedHeight);
        coveringDisplay = false;
        return 0;
    }
    if ((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) == 0) {
        // Not every video driver gives the window its size back afterwards.
        SDL_GetWindowSize(w, &windowedWidth, &windowedHeight);
        SDL_GetWindowPosition(w, &windowedLeft, &windowedTop);
        SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_Rect display{0, 0, 0, 0};
        const int index = SDL_GetWindowDisplayIndex(w);
        if (index >= 0 && SDL_GetDisplayBounds(index, &display) == 0 && !coversDisplay(display)) {
            // No window manager granted it: the window covers the display
            // by itself.
            SDL_SetWindowFullscreen(w, 0);
            SDL_SetWindowBordered(w, SDL_FALSE);
            SDL_SetWindowPosition(w, display.x, display.y);
            SDL_SetWindowSize(w, display.w, display.h);
            coveringDisplay = true;
            return 1;
        }
    } else {
        SDL_SetWindowFullscreen(w, 0);
        SDL_SetWindowSize(w, windowedWidth, windowedHeight);
    }
    return (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0 ? 1 : 0;
}

}  // namespace qx::platform
