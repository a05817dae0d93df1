// The Windows host of the scenarios: vis_Quavertix.dll under the Win32 host.
#include <windows.h>

#include <string>

#include "host_driver.h"
#include "win32_host.h"

namespace qx::test {

// The build passes the library's path as the Unix path Wine runs it from.
std::string libraryPath() { return QX_PLUGIN_PATH; }

namespace {

// Translates the scenarios' interface into calls on `Win32Host` and on the library's real window.
// The window is looked up anew for each call, so no handle goes stale when a module closes and
// reopens it.
class Win32HostDriver : public HostDriver {
public:
    bool load(std::string& error) override { return host.load(libraryPath(), error); }
    void unload() override { host.unload(); }
    PluginHeader* header() override { return host.header(); }
    PluginHeader* headerAgain() override { return host.header(); }
    void prepare(ModuleRecord* module) override { host.prepare(module); }
    void* parentWindow() override { return host.parent(); }

    // No capture is set up here: the frame is copied by the swap interception while Render runs.
    int32_t render(ModuleRecord* module) override { return module->Render(module); }
    void pump() override { host.pump(); }

    bool windowOpen() override { return host::Win32Host::pluginWindow() != nullptr; }
    bool windowVisible() override {
        HWND w = host::Win32Host::pluginWindow();
        return w != nullptr && IsWindowVisible(w);
    }
    std::string windowTitle() override {
        // Titles longer than 255 characters are cut. Without a window the buffer stays zeroed and
        // the title is empty.
        char title[256] = {0};
        GetWindowTextA(host::Win32Host::pluginWindow(), title, sizeof title);
        return title;
    }
    void clientSize(int32_t& width, int32_t& height) override {
        RECT r{};
        GetClientRect(host::Win32Host::pluginWindow(), &r);
        // A client rectangle starts at 0, 0, so its right and bottom edges are the width and
        // height.
        width = r.right;
        height = r.bottom;
    }
    int32_t minimumClientWidth() override {
        HWND w = host::Win32Host::pluginWindow();
        RECT outer{}, client{};
        GetWindowRect(w, &outer);
        GetClientRect(w, &client);
        // The system's minimum applies to the outer width, so the frame is subtracted. With a
        // minimum of 136, an outer width of 816 and a client width of 800, the result is 120.
        return GetSystemMetrics(SM_CXMINTRACK) - ((outer.right - outer.left) - client.right);
    }
    void position(int32_t& left, int32_t& top) override {
        RECT r{};
        GetWindowRect(host::Win32Host::pluginWindow(), &r);
        left = r.left;
        top = r.top;
    }
    void outerSize(int32_t& width, int32_t& height) override {
        RECT r{};
        GetWindowRect(host::Win32Host::pluginWindow(), &r);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    void minimise() override {
        ShowWindow(host::Win32Host::pluginWindow(), SW_MINIMIZE);
        host.pump();
    }
    void moveWindow(int32_t left, int32_t top) override {
        // SWP_NOSIZE makes the two zeros for the size ignored.
        SetWindowPos(host::Win32Host::pluginWindow(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        host.pump();
    }
    void resizeClient(int32_t width, int32_t height) override {
        HWND w = host::Win32Host::pluginWindow();
        RECT outer{}, client{};
        GetWindowRect(w, &outer);
        GetClientRect(w, &client);
        // SetWindowPos takes outer sizes, so the present frame is measured and added. If it is 16
        // wide, a client width of 640 asks for 656.
        const int32_t frameWidth = (outer.right - outer.left) - client.right;
        const int32_t frameHeight = (outer.bottom - outer.top) - client.bottom;
        SetWindowPos(w, nullptr, 0, 0, width + frameWidth, height + frameHeight, SWP_NOMOVE | SWP_NOZORDER);
        host.pump();
    }
    void closeWindow() override {
        // Takes the path of the system menu's Close command; default processing turns it into
        // WM_CLOSE.
        PostMessageA(host::Win32Host::pluginWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
        host.pump();
    }

    int32_t escapeKey() override { return VK_ESCAPE; }
    // Virtual key codes of letters equal their uppercase ASCII codes.
    int32_t letterKey() override { return 'A'; }
    void sendKey(int32_t key, bool down) override {
        // The low word is a repeat count of 1. A release also sets bits 30 and 31: the key was
        // down before and is now going up.
        const LPARAM lParam = down ? 1 : static_cast<LPARAM>(0xC0000001u);
        PostMessageA(host::Win32Host::pluginWindow(), down ? WM_KEYDOWN : WM_KEYUP, key, lParam);
        host.pump();
    }
    std::vector<ForwardedKey> takeForwardedKeys() override {
        std::vector<ForwardedKey> keys;
        for (const host::ParentKey& k : host.takeParentKeys())
            keys.push_back({static_cast<int32_t>(k.wParam), k.message == WM_KEYDOWN, k.target});
        return keys;
    }
    bool takeQuit() override { return host.takeQuit(); }

    std::vector<MessageBoxCall> takeMessageBoxes() override {
        std::vector<MessageBoxCall> calls;
        // The owner handle is reduced to whether it is the host's parent window, so scenarios need
        // no native handles.
        for (const host::InterceptedBox& b : host.takeBoxes()) calls.push_back({b.owner == host.parent(), b.text, b.caption});
        return calls;
    }
    bool lastFrame(Frame& frame) override { return host.lastFrame(frame.rgba, frame.width, frame.height); }
    // Committed private memory of the address space: every heap, and the
    // large blocks the heaps take straight from the system.
    size_t memoryInUse() override {
        size_t total = 0;
        MEMORY_BASIC_INFORMATION region{};
        // Each step starts where the last region ended, and VirtualQuery fails past the end of the
        // user address space, which ends the walk.
        for (const char* p = nullptr; VirtualQuery(p, &region, sizeof region) == sizeof region;
             p = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
            // Leaves out loaded images and mapped files, as well as memory that is only reserved.
            if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
            if (region.RegionSize == 0) break;
        }
        return total;
    }
    // False tells the caller that clock, time of day and random seed stay as they are with this
    // host.
    bool makeDeterministic() override { return false; }

private:
    host::Win32Host host;
};

}  // namespace

std::unique_ptr<HostDriver> makeHostDriver() { return std::make_unique<Win32HostDriver>(); }

}  // namespace qx::test
