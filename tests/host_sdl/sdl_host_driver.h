// The Linux host of the scenarios: vis_Quavertix.so through dlopen, its
// window on SDL (the offscreen driver unless the environment says another).
// Tests of the Linux extension reach the library's extension table here.
#pragma once

#include <dlfcn.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// Runs the plug-in inside the test process on Linux: `load` starts SDL, opens the library and
// fetches its header function and extension table, and the other methods need that to have
// succeeded. Input goes in as SDL events pushed onto the queue, and `pump` drains the queue and
// sorts what it finds into the forwarded keys and the quit flag. The take methods hand these over
// and reset them. Frames come back through a capture buffer that is lent to the library for the
// length of one `Render` call.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "host/linux_host.h"
#include "host_driver.h"
#include "tests/support/keep_libraries_loaded.h"

namespace qx::test {

// What the message-box spy has seen since the last load.
extern std::vector<MessageBoxCall> messageBoxes;

// Time advances with each reading, not with real time: starting from 0, the first call returns 20
// and the second 40. The counter is the int32_t behind `user`.
inline int32_t steadyClock(void* user) {
    int32_t& now = *static_cast<int32_t*>(user);
    now += 20;
    return now;
}

inline int64_t fixedTimeOfDay(void*) { return 1000000; }

class SdlHostDriver : public HostDriver {
public:
    // `unload` returns at once when nothing is loaded, so a test may already have called it.
    ~SdlHostDriver() override { unload(); }

    bool load(std::string& error) override {
        // The last argument 0 keeps a value that is already set, so the environment can choose a
        // visible driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // RTLD_NOLOAD only asks whether the library is already in the process. A copy left over
        // from before would carry its static state into this test.
        if (dlopen(QX_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
            error = "the library is still loaded from an earlier test";
            return false;
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        // Before the plug-in comes, so that only the GL stack is kept; the
        // plug-in still unloads, and the next test loads it afresh.
        keepGlDriverLoadedUntilExit();
        library = dlopen(QX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            error = dlerror();
            return false;
        }
        getHeader = reinterpret_cast<GetHeaderFn>(dlsym(library, "winampVisGetHeader"));
        auto getExtension = reinterpret_cast<GetLinuxExtensionFn>(dlsym(library, "quavertixLinuxExtension"));
        if (getHeader == nullptr || getExtension == nullptr) {
            error = "missing export";
            return false;
        }
        // The table comes from the library, so the pointer must not be used after `unload`.
        extension = getExtension();
        messageBoxes.clear();
        return true;
    }

    void unload() override {
        if (library == nullptr) return;
        // The library goes before SDL is shut down, and clearing the handle makes a second call do
        // nothing.
        dlclose(library);
        library = nullptr;
        SDL_Quit();
    }

    PluginHeader* header() override { return getHeader(); }
    PluginHeader* headerAgain() override { return getHeader(); }

    void prepare(ModuleRecord* module) override {
        module->parentWindow = parentWindow();
        module->instance = nullptr;
    }
    // The address of a member serves as a distinct, non-null parent handle. It is no SDL window,
    // so it can be compared but not used as one.
    void* parentWindow() override { return &parentToken; }

    int32_t render(ModuleRecord* module) override {
        int32_t w = 0, h = 0;
        clientSize(w, h);
        captured.width = w;
        captured.height = h;
        // Four bytes per pixel, so a 200 by 100 window needs 80000. Zeroing the buffer keeps the
        // previous frame's pixels from passing for new ones.
        captured.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        extension->setCaptureBuffer(captured.rgba.data(), w, h);
        const int32_t result = module->Render(module);
        // The library must not keep the pointer: the next `assign` may move the storage, and the
        // driver may be destroyed.
        extension->setCaptureBuffer(nullptr, 0, 0);
        // Without a window, or with an empty one, `clientSize` gives 0 and `lastFrame` then
        // reports that there is no frame.
        haveFrame = w > 0 && h > 0;
        return result;
    }

    void pump() override {
        SDL_Event e;
        // The library names its own event type for forwarded keys, so it is asked for here and not
        // fixed in the driver.
        const uint32_t keyType = extension->forwardedKeyEventType();
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) quit = true;
            if (e.type == keyType) {
                // The user event carries the key in `data2`, converted back from a pointer-sized
                // integer, and the target in `data1`. A `code` of 0 means the key went down.
                forwarded.push_back({static_cast<int32_t>(reinterpret_cast<intptr_t>(e.user.data2)), e.user.code == 0,
                                     e.user.data1});
            }
        }
    }

    bool windowOpen() override { return window() != nullptr; }
    bool windowVisible() override {
        SDL_Window* w = window();
        return w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0;
    }
    std::string windowTitle() override {
        SDL_Window* w = window();
        return w ? SDL_GetWindowTitle(w) : "";
    }
    void clientSize(int32_t& width, int32_t& height) override {
        int w = 0, h = 0;
        if (SDL_Window* win = window()) SDL_GetWindowSize(win, &w, &h);
        width = w;
        height = h;
    }
    int32_t minimumClientWidth() override { return 0; }
    void position(int32_t& left, int32_t& top) override {
        int x = 0, y = 0;
        if (SDL_Window* win = window()) SDL_GetWindowPosition(win, &x, &y);
        left = x;
        top = y;
    }
    // Window decorations are not counted here, so the outer size equals the client size.
    void outerSize(int32_t& width, int32_t& height) override { clientSize(width, height); }
    void minimise() override {
        SDL_MinimizeWindow(window());
        pump();
    }
    void moveWindow(int32_t left, int32_t top) override {
        SDL_Window* w = window();
        SDL_SetWindowPosition(w, left, top);
        // What a window manager reports after a move (the offscreen driver
        // reports nothing).
        pushWindowEvent(w, SDL_WINDOWEVENT_MOVED, left, top);
        pump();
    }
    void resizeClient(int32_t width, int32_t height) override {
        SDL_SetWindowSize(window(), width, height);
        pump();
    }
    // Queues the close request a window manager would send; the driver does not destroy the window
    // itself.
    void closeWindow() override {
        pushWindowEvent(window(), SDL_WINDOWEVENT_CLOSE, 0, 0);
        pump();
    }

    int32_t escapeKey() override { return SDLK_ESCAPE; }
    int32_t letterKey() override { return SDLK_a; }
    // The event is only queued here. `takeForwardedKeys` pumps before it collects, so a key sent
    // just before is processed by then.
    void sendKey(int32_t key, bool down) override {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(window());
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
    std::vector<ForwardedKey> takeForwardedKeys() override {
        pump();
        std::vector<ForwardedKey> keys;
        // Swapping with an empty vector hands over the keys and leaves none behind, so each key is
        // reported once.
        keys.swap(forwarded);
        return keys;
    }
    bool takeQuit() override {
        pump();
        const bool q = quit;
        quit = false;
        return q;
    }

    std::vector<MessageBoxCall> takeMessageBoxes() override {
        std::vector<MessageBoxCall> boxes;
        boxes.swap(messageBoxes);
        return boxes;
    }
    bool lastFrame(Frame& frame) override {
        if (!haveFrame) return false;
        frame = captured;
        return true;
    }
    size_t memoryInUse() override {
#if defined(__SANITIZE_ADDRESS__)
        return __sanitizer_get_current_allocated_bytes();  // the sanitizer owns malloc
#else
        const struct mallinfo2 info = mallinfo2();
        // `uordblks` covers the blocks in use inside the heap arenas and `hblkhd` those mapped
        // separately. Large allocations would be missed without the second.
        return info.uordblks + info.hblkhd;
#endif
    }
    bool makeDeterministic() override {
        // Restarting at 0 gives each run the same sequence of clock readings.
        clockNow = 0;
        QxHostHooks hooks{};
        hooks.clockMs = steadyClock;
        hooks.timeOfDay = fixedTimeOfDay;
        // The clock writes through this pointer into the driver, so the driver must outlive the
        // library's use of the hooks.
        hooks.user = &clockNow;
        hooks.useFixedSeed = 1;
        hooks.fixedSeed = 12345;
        extension->setHostHooks(&hooks);
        return true;
    }

    const QxLinuxExtension& linuxExtension() const { return *extension; }

private:
    // The plug-in's window: the newest SDL window of the process.
    SDL_Window* window() {
        SDL_Window* found = nullptr;
        // SDL hands out window ids in rising order and returns null for an unknown one, so the
        // last hit is the newest: with ids 2 and 5 alive, 5 wins. Ids from 4096 up are not
        // searched, and null means no window.
        for (Uint32 id = 1; id < 4096; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) found = w;
        return found;
    }

    // SDL copies the event into its queue, so the local may go out of scope. Zeroing it first
    // leaves no field undefined.
    static void pushWindowEvent(SDL_Window* w, Uint8 event, int32_t data1, int32_t data2) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(w);
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        SDL_PushEvent(&e);
    }

    void* library = nullptr;
    GetHeaderFn getHeader = nullptr;
    const QxLinuxExtension* extension = nullptr;
    int parentToken = 0;
    std::vector<ForwardedKey> forwarded;
    bool quit = false;
    Frame captured;
    bool haveFrame = false;
    int32_t clockNow = 0;
};

}  // namespace qx::test
