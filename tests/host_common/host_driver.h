// What a host of the plug-in does around the module callbacks, as the shared
// host-level scenarios need it: load the library, own a parent window, pump
// events, move, resize and type into the plug-in's window, and see what the
// plug-in hands back (forwarded keys, quit requests, message boxes, frames).
// One implementation over Win32 (the DLL under Wine) and one over SDL (the
// .so with the offscreen driver).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_api.h"

namespace qx::test {

struct ForwardedKey {
    int32_t key;
    bool down;
    void* target;  // the parent window the key was handed to
    bool operator==(const ForwardedKey& o) const { return key == o.key && down == o.down && target == o.target; }
};

struct MessageBoxCall {
    bool ownedByHost;  // owned by the host's window rather than the plug-in's
    std::string text;
    std::string caption;
};

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<unsigned char> rgba;  // top row first
    const unsigned char* pixel(int32_t x, int32_t y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

class HostDriver {
public:
    virtual ~HostDriver() = default;

    // Loads the library afresh (its globals at their load values); false when
    // it cannot be loaded or a previous loading is still in the process.
    virtual bool load(std::string& error) = 0;
    virtual void unload() = 0;
    virtual PluginHeader* header() = 0;     // winampVisGetHeader's result
    virtual PluginHeader* headerAgain() = 0;  // a second call of the export

    // Fills the host fields of a module record (parent window, instance).
    virtual void prepare(ModuleRecord* module) = 0;
    virtual void* parentWindow() = 0;

    // Render with a spectrum; the frame is captured before the swap.
    virtual int32_t render(ModuleRecord* module) = 0;
    // Dispatches what is pending for the plug-in's and the host's windows.
    virtual void pump() = 0;

    virtual bool windowOpen() = 0;
    virtual bool windowVisible() = 0;
    virtual std::string windowTitle() = 0;
    virtual void clientSize(int32_t& width, int32_t& height) = 0;
    // The narrowest client area the system allows the window (Windows keeps
    // overlapped windows at least SM_CXMINTRACK wide).
    virtual int32_t minimumClientWidth() = 0;
    virtual void position(int32_t& left, int32_t& top) = 0;
    // The window with its frame (the client size where the system draws no
    // frame of its own).
    virtual void outerSize(int32_t& width, int32_t& height) = 0;
    // As the user would: the moves and sizes reach the plug-in's window.
    virtual void moveWindow(int32_t left, int32_t top) = 0;
    virtual void resizeClient(int32_t width, int32_t height) = 0;
    virtual void closeWindow() = 0;
    // As the user would; drivers whose system cannot minimise do nothing.
    virtual void minimise() = 0;

    virtual int32_t escapeKey() = 0;
    virtual int32_t letterKey() = 0;  // the key "A"
    virtual void sendKey(int32_t key, bool down) = 0;
    // Keys that reached the parent window, and whether a quit was requested,
    // since the last call (both pump first).
    virtual std::vector<ForwardedKey> takeForwardedKeys() = 0;
    virtual bool takeQuit() = 0;

    virtual std::vector<MessageBoxCall> takeMessageBoxes() = 0;
    virtual bool lastFrame(Frame& frame) = 0;
    // Bytes the process has allocated, for growth over many runs.
    virtual size_t memoryInUse() = 0;
    // Makes the clock and the seeds the host's, so that two runs draw the
    // same frames; false when the library offers no way to.
    virtual bool makeDeterministic() = 0;
};

// Defined by each host's test program.
std::unique_ptr<HostDriver> makeHostDriver();

}  // namespace qx::test
