// The windowing and rendering-context services the shared message handling
// (vis_window.cpp) and openWindow need, implemented once per platform:
// win32_window.cpp over Win32, GDI and WGL; sdl_window.cpp over SDL2. Handles
// are opaque here; no platform header is seen above this line.
#pragma once

#include <cstdint>

struct ModuleRecord;

namespace qx::platform {

using Handle = void*;

// One key message as the window received it. key is the platform's key code
// (a virtual-key code on Windows, an SDL_Keycode on Linux: Escape is 27 in
// both); wParam and lParam are the native message parameters where a
// platform has them, handed on unchanged when the key is forwarded.
struct KeyMessage {
    int32_t key;
    bool down;
    intptr_t wParam;
    intptr_t lParam;
};

constexpr int32_t escapeKey = 27;

// The class "Quavertix 0.73 Beta" of the visualization window. Registration
// fails while the class is registered already.
bool registerWindowClass(void* instance);
void unregisterWindowClass(void* instance);

// Creates the visible top-level window at (x, y) with the given outer size.
// Its creation runs onWindowCreate, and the size and move of the new window
// reach onWindowSize and onWindowMove, before this returns. Null on failure.
Handle createWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                    void* parentWindow, void* instance);
// Runs onWindowDestroy, then removes the window. A null window is ignored.
void destroyWindow(Handle window);
// Hands the window the messages that the system queued for it and that the
// platform could not dispatch as they came (SDL: the moves, sizes and
// exposures its event watch saw); Windows dispatches every message itself.
// On the window's thread, before each frame of the host.
void runPendingMessages(Handle window);

void attachModule(Handle window, ModuleRecord* module);
ModuleRecord* attachedModule(Handle window);

void clientSize(Handle window, int32_t& width, int32_t& height);
void outerPosition(Handle window, int32_t& left, int32_t& top);
// New outer size; neither the position nor the z-order changes.
void resizeWindow(Handle window, int32_t width, int32_t height);
// True while the window is minimised (its size and position then are the
// system's placeholders, not the user's).
bool isMinimised(Handle window);
// The usable area (without task bars) of the screen the window is on.
void workAreaSize(Handle window, int32_t& width, int32_t& height);
void showWindow(Handle window);
// Marks the whole client area as drawn.
void validateWindow(Handle window);

// The plug-in's settings, the way players' plug-ins keep them: the value of
// `key` in the section [Quavertix] of the file vis_Quavertix.ini beside the
// plug-in's own file, at most capacity - 1 characters. False, with nothing
// written, when there is no such file, section, key or value (and always on
// platforms whose hosts set the plug-in up otherwise).
bool readSetting(const char* key, char* value, int32_t capacity);

// A modal box with an OK button. owner may be the host's window, the
// visualization window or null.
void messageBox(void* owner, const char* text, const char* caption);

// Device context, pixel format and rendering context.
Handle getDeviceContext(Handle window);
void releaseDeviceContext(Handle window, Handle deviceContext);
// 1 when the double-buffered RGBA format (24 colour, 16 depth bits) was
// chosen and set on the device context, 0 otherwise.
int32_t setupPixelFormat(Handle deviceContext);
Handle createContext(Handle deviceContext);
// A null context makes no context current.
void makeCurrent(Handle deviceContext, Handle context);
void deleteContext(Handle context);
void swapBuffers(Handle deviceContext);

// Asks the thread that runs the visualization to stop (exit code 0).
void postQuit();
// Hands a key message on to the host's window.
void forwardKey(void* parentWindow, const KeyMessage& key);

}  // namespace qx::platform
