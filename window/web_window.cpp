// The platform services in a web page. The visualization window is a canvas
// of the page (chosen by the host, see host/web_host.h) and its rendering
// context a WebGL context on it. The canvas's drawing buffer is the client
// area: the window is created and resized by setting it, and when the page
// lays the canvas out at a new size (the page's resizes, fullscreen) the
// buffer follows and the size message is sent. Keys pressed on the page (not
// in its form fields) are the window's keys, with the browser's key codes
// (Escape is 27, digits and letters their upper-case character codes).
// Messages for the host (message boxes, the quit message, forwarded keys)
// go to the handlers the page puts on Module.quavertixHost.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "window/vis_window.h"
#include "window/web_gl_api.h"
#include "window/web_window.h"

namespace qx::platform {

namespace {

bool classRegistered = false;
void* openWindowHandle = nullptr;
ModuleRecord* attached = nullptr;
char selector[128] = "#quavertix";

// The window handle: any non-null value; there is one window.
int windowToken = 1;

}  // namespace

}  // namespace qx::platform

extern "C" {

// Called by the page's listeners below.
EMSCRIPTEN_KEEPALIVE void qxWebWindowKey(int32_t key, int32_t down) {
    if (qx::platform::openWindowHandle == nullptr) return;
    qx::onWindowKey(qx::platform::openWindowHandle, qx::platform::KeyMessage{key, down != 0, 0, 0});
}

EMSCRIPTEN_KEEPALIVE void qxWebWindowSized(int32_t width, int32_t height) {
    if (qx::platform::openWindowHandle == nullptr) return;
    qx::onWindowSize(qx::platform::openWindowHandle, width, height);
}

}  // extern "C"

// clang-format off
EM_JS(int, qxCanvasOpen, (const char* selectorText, int width, int height, const char* title), {
    const canvas = document.querySelector(UTF8ToString(selectorText));
    if (!canvas || !(canvas instanceof HTMLCanvasElement)) return 0;
    canvas.width = width;
    canvas.height = height;
    canvas.setAttribute("aria-label", UTF8ToString(title));
    const state = { canvas: canvas, shown: null };
    // Keys typed into the page's controls stay theirs: form fields and media
    // players take every key, buttons their Space and Enter.
    const controlsKey = function(e) {
        const t = e.target;
        if (!t || !t.tagName) return false;
        if (["INPUT", "SELECT", "TEXTAREA", "AUDIO", "VIDEO"].indexOf(t.tagName) >= 0 || t.isContentEditable) return true;
        return t.tagName === "BUTTON" && (e.key === " " || e.key === "Enter");
    };
    const browserKeys = ["Tab", "F5", "F11", "F12"];
    state.onKey = function(e) {
        if (e.ctrlKey || e.metaKey || e.altKey || controlsKey(e) || browserKeys.indexOf(e.key) >= 0) return;
        const down = e.type === "keydown";
        if (down && e.repeat) return;
        let code = e.keyCode || 0;
        if (e.key === "Escape") code = 27;
        if (code === 0) return;
        e.preventDefault();
        _qxWebWindowKey(code, down ? 1 : 0);
    };
    window.addEventListener("keydown", state.onKey);
    window.addEventListener("keyup", state.onKey);
    // The first report is the layout the canvas opened with; later ones are
    // the page's resizes.
    state.observer = new ResizeObserver(function(entries) {
        const box = entries[entries.length - 1].contentRect;
        const w = Math.max(0, Math.round(box.width));
        const h = Math.max(0, Math.round(box.height));
        const first = state.shown === null;
        const changed = !first && (w !== state.shown[0] || h !== state.shown[1]);
        state.shown = [w, h];
        if (!changed || (w === canvas.width && h === canvas.height)) return;
        canvas.width = w;
        canvas.height = h;
        _qxWebWindowSized(w, h);
    });
    state.observer.observe(canvas);
    Module.quavertixWindow = state;
    return 1;
});

EM_JS(void, qxCanvasClose, (), {
    const state = Module.quavertixWindow;
    if (!state) return;
    window.removeEventListener("keydown", state.onKey);
    window.removeEventListener("keyup", state.onKey);
    state.observer.disconnect();
    if (document.fullscreenElement === state.canvas && document.exitFullscreen) document.exitFullscreen();
    Module.quavertixWindow = null;
});

EM_JS(void, qxCanvasSize, (int* width, int* height), {
    const state = Module.quavertixWindow;
    HEAP32[width >> 2] = state ? state.canvas.width : 0;
    HEAP32[height >> 2] = state ? state.canvas.height : 0;
});

EM_JS(void, qxCanvasPosition, (int* left, int* top), {
    const state = Module.quavertixWindow;
    const box = state ? state.canvas.getBoundingClientRect() : { left: 0, top: 0 };
    HEAP32[left >> 2] = Math.round(box.left);
    HEAP32[top >> 2] = Math.round(box.top);
});

EM_JS(void, qxCanvasResize, (int width, int height), {
    const state = Module.quavertixWindow;
    if (!state) return;
    state.canvas.width = Math.max(0, width);
    state.canvas.height = Math.max(0, height);
});

EM_JS(void, qxScreenArea, (int* width, int* height), {
    HEAP32[width >> 2] = Math.round(window.screen ? window.screen.availWidth : 0);
    HEAP32[height >> 2] = Math.round(window.screen ? window.screen.availHeight : 0);
});

// 1 when the browser's WebGL draws in software (SwiftShader, llvmpipe and
// the like), as far as it tells; a throwaway canvas asks.
EM_JS(int, qxSoftwareRenderer, (), {
    try {
        const probe = document.createElement("canvas");
        const gl = probe.getContext("webgl2") || probe.getContext("webgl");
        if (!gl) return 0;
        const info = gl.getExtension("WEBGL_debug_renderer_info");
        const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
        const lose = gl.getExtension("WEBGL_lose_context");
        if (lose) lose.loseContext();
        return /swiftshader|llvmpipe|softpipe|software/i.test(name) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, qxCanvasToggleFullscreen, (), {
    const state = Module.quavertixWindow;
    if (!state) return 0;
    if (document.fullscreenElement) {
        if (document.exitFullscreen) document.exitFullscreen();
        return 0;
    }
    if (!state.canvas.requestFullscreen) return 0;
    state.canvas.requestFullscreen().catch(function() {});
    return 1;
});

EM_JS(void, qxHostMessage, (const char* text, const char* caption), {
    const host = Module.quavertixHost;
    if (host && host.messageBox) host.messageBox(UTF8ToString(text), UTF8ToString(caption));
    else console.log(UTF8ToString(caption) + ": " + UTF8ToString(text));
});

EM_JS(void, qxHostQuit, (), {
    const host = Module.quavertixHost;
    if (host && host.quit) host.quit();
});

EM_JS(void, qxHostKey, (void* parentWindow, int key, int down), {
    const host = Module.quavertixHost;
    if (host && host.key) host.key(parentWindow, key, down !== 0);
});
// clang-format on

namespace qx::platform {

bool setWindowElement(const char* cssSelector) {
    if (cssSelector == nullptr || std::strlen(cssSelector) >= sizeof selector) return false;
    std::strcpy(selector, cssSelector);
    return true;
}

bool registerWindowClass(void*) {
    if (classRegistered) return false;
    classRegistered = true;
    return true;
}

void unregisterWindowClass(void*) { classRegistered = false; }

Handle createWindow(const char* title, int32_t, int32_t, int32_t width, int32_t height, void*, void*) {
    if (openWindowHandle != nullptr) return nullptr;
    if (qxCanvasOpen(selector, width, height, title) == 0) return nullptr;
    openWindowHandle = &windowToken;
    onWindowCreate(openWindowHandle);
    int32_t w = 0;
    int32_t h = 0;
    clientSize(openWindowHandle, w, h);
    onWindowSize(openWindowHandle, w, h);
    onWindowMove(openWindowHandle);
    return openWindowHandle;
}

void destroyWindow(Handle window) {
    if (window == nullptr || window != openWindowHandle) return;
    onWindowDestroy(window);
    qxCanvasClose();
    openWindowHandle = nullptr;
    attached = nullptr;
}

// The page runs on one thread: its listeners hand keys and sizes to the
// window as they come, between animation frames.
void runPendingMessages(Handle) {}

void attachModule(Handle, ModuleRecord* module) { attached = module; }
ModuleRecord* attachedModule(Handle) { return attached; }

void clientSize(Handle window, int32_t& width, int32_t& height) {
    width = height = 0;
    if (window == nullptr) return;
    int w = 0;
    int h = 0;
    qxCanvasSize(&w, &h);
    width = w;
    height = h;
}

void outerPosition(Handle window, int32_t& left, int32_t& top) {
    left = top = 0;
    if (window == nullptr) return;
    int x = 0;
    int y = 0;
    qxCanvasPosition(&x, &y);
    left = x;
    top = y;
}

void resizeWindow(Handle window, int32_t width, int32_t height) {
    if (window == nullptr) return;
    int32_t w = 0;
    int32_t h = 0;
    clientSize(window, w, h);
    if (w == width && h == height) return;
    qxCanvasResize(width, height);
    clientSize(window, w, h);
    onWindowSize(window, w, h);
}

// A page has no minimised state: a hidden tab keeps its canvas's size.
bool isMinimised(Handle) { return false; }

// The page sets the plug-in up through its extension; there is no file.
bool readSetting(const char*, char*, int32_t) { return false; }

void workAreaSize(Handle, int32_t& width, int32_t& height) {
    int w = 0;
    int h = 0;
    qxScreenArea(&w, &h);
    width = w;
    height = h;
}

void showWindow(Handle) {}
void validateWindow(Handle) {}

void messageBox(void*, const char* text, const char* caption) { qxHostMessage(text, caption); }

Handle getDeviceContext(Handle window) { return window; }
void releaseDeviceContext(Handle, Handle) {}

namespace {

// A canvas has one WebGL context for the life of the page: asking it again
// hands back the same one, with its state. So the context is made once per
// canvas and kept; each new rendering context starts it from OpenGL's
// initial state.
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE canvasContext = 0;
char canvasContextSelector[sizeof selector] = "";
bool contextInUse = false;

// WebGL 2 where the browser has it, else WebGL 1: no alpha (the page must
// not show through blended pixels), a depth buffer, and smooth edges where
// the browser multisamples on a GPU (as the Linux program's windows on a
// display). A software renderer draws without: multisampling there costs
// some 40 % of the frame rate.
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE canvasWebGl() {
    if (canvasContext != 0 && std::strcmp(canvasContextSelector, selector) == 0) return canvasContext;
    if (canvasContext != 0) {
        emscripten_webgl_destroy_context(canvasContext);
        canvasContext = 0;
    }
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = qxSoftwareRenderer() ? EM_FALSE : EM_TRUE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.majorVersion = 2;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(selector, &attributes);
    if (context <= 0) {
        attributes.majorVersion = 1;
        context = emscripten_webgl_create_context(selector, &attributes);
    }
    if (context <= 0) return 0;
    canvasContext = context;
    std::strcpy(canvasContextSelector, selector);
    return canvasContext;
}

}  // namespace

int32_t setupPixelFormat(Handle deviceContext) {
    if (deviceContext == nullptr) return 0;
    return canvasWebGl() != 0 ? 1 : 0;
}

Handle createContext(Handle deviceContext) {
    if (setupPixelFormat(deviceContext) == 0 || contextInUse) return nullptr;
    contextInUse = true;
    emscripten_webgl_make_context_current(canvasContext);
    gl::startContext();
    return reinterpret_cast<Handle>(static_cast<intptr_t>(canvasContext));
}

void makeCurrent(Handle deviceContext, Handle context) {
    if (deviceContext == nullptr) return;
    emscripten_webgl_make_context_current(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<intptr_t>(context)));
}

void deleteContext(Handle context) {
    if (context != nullptr) contextInUse = false;
}

void swapBuffers(Handle) {}  // the browser shows the frame when the animation frame ends

void postQuit() { qxHostQuit(); }

void forwardKey(void* parentWindow, const KeyMessage& key) { qxHostKey(parentWindow, key.key, key.down ? 1 : 0); }

int32_t toggleFullscreen(Handle window) {
    if (window == nullptr) return 0;
    return qxCanvasToggleFullscreen();
}

}  // namespace qx::platform
