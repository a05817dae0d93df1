// A Win32 host of vis_Quavertix.dll, as a media player would be one: loads
// the library, owns a parent window, fills the module record's host fields,
// pumps messages and calls the callbacks. For tests and debugging it also
// intercepts the library's message boxes (recorded, answered with OK, never
// shown) and reads back every frame just before the library swaps buffers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/plugin_api.h"

namespace qx::host {

struct InterceptedBox {
    HWND owner;
    std::string text;
    std::string caption;
};

struct ParentKey {
    UINT message;  // WM_KEYDOWN or WM_KEYUP
    WPARAM wParam;
    LPARAM lParam;
    HWND target;
};

class Win32Host {
public:
    Win32Host();
    ~Win32Host();
    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;

    // Loads the library and installs the interceptions; false with a reason.
    bool load(const std::string& path, std::string& error);
    void unload();
    bool loaded() const { return library != nullptr; }

    PluginHeader* header();
    HWND parent() const { return parentWindow; }
    HMODULE instance() const { return library; }
    void prepare(ModuleRecord* module);

    // Dispatches every pending message of the thread; a quit message is
    // recorded, not acted on.
    void pump();
    bool takeQuit();
    std::vector<ParentKey> takeParentKeys();
    std::vector<InterceptedBox> takeBoxes();

    // A Unix path (as the build knows it) in the form Wine opens, Z:\...;
    // other paths are returned as they are.
    static std::string windowsPath(const std::string& path);

    // The library's window (class "Quavertix 0.73 Beta"), or null.
    static HWND pluginWindow();

    // The frame of the latest swap: RGBA, top row first.
    bool lastFrame(std::vector<unsigned char>& rgba, int32_t& width, int32_t& height) const;

    // A music-like spectrum for frame number n at the given frame rate: a
    // strong pulse on every beat of 120 per minute, a softer floor between.
    static void fillSpectrum(ModuleRecord* module, int32_t frame, int32_t framesPerSecond);

private:
    HMODULE library = nullptr;
    HWND parentWindow = nullptr;
    bool quitSeen = false;
};

}  // namespace qx::host
