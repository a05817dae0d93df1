// The platform services over Win32, GDI and WGL, and visWindowProc, the
// window procedure of the class "Quavertix 0.73 Beta": it turns each message
// into a call on the shared message handling.
#include <windows.h>

#include "window/platform_window.h"
#include "window/vis_window.h"

// The image base of the module this code is linked into (the linker's).
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace qx {

// Returning 0 marks a message as dealt with; for WM_CREATE it also lets the creation go on.
// WM_CREATE arrives while createWindow is still inside CreateWindowExA, so attachedModule gives
// null for the new window until attachModule has run.
LRESULT CALLBACK visWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        onWindowCreate(window);
        return 0;
    case WM_DESTROY:
        onWindowDestroy(window);
        return 0;
    case WM_MOVE:
        onWindowMove(window);
        return 0;
    // Nothing here calls BeginPaint, and Windows keeps producing WM_PAINT while part of the window
    // is invalid. validateWindow is the call that clears that state.
    case WM_PAINT:
        onWindowPaint(window);
        return 0;
    case WM_SIZE:
        // The client size is packed into lParam: for 800 by 600 it is 0x02580320, with width
        // 0x0320 in the low word and height 0x0258 in the high word.
        onWindowSize(window, LOWORD(lParam), HIWORD(lParam));
        return 0;
    // Skipping DefWindowProcA leaves the old pixels in place, so no background flashes between
    // frames.
    case WM_ERASEBKGND:
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP: {
        const platform::KeyMessage key{static_cast<int32_t>(wParam), message == WM_KEYDOWN,
                                       static_cast<intptr_t>(wParam), static_cast<intptr_t>(lParam)};
        // A nonzero result from onWindowKey means the key still needs the default handling.
        if (onWindowKey(window, key)) return DefWindowProcA(window, message, wParam, lParam);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

namespace platform {

namespace {

const char* const className = "Quavertix 0.73 Beta";

HWND hwnd(Handle window) { return static_cast<HWND>(window); }
HDC hdc(Handle deviceContext) { return static_cast<HDC>(deviceContext); }

}  // namespace

// Must succeed before createWindow, which finds the class by the same name. A second registration
// for the same instance returns false.
bool registerWindowClass(void* instance) {
    WNDCLASSA windowClass{};
    windowClass.style = 0;
    windowClass.lpfnWndProc = visWindowProc;
    windowClass.hInstance = static_cast<HINSTANCE>(instance);
    windowClass.lpszClassName = className;
    return RegisterClassA(&windowClass) != 0;
}

// Windows refuses this while a window of the class still exists, so destroy those first.
void unregisterWindowClass(void* instance) { UnregisterClassA(className, static_cast<HINSTANCE>(instance)); }

// Without WS_CHILD the parent acts as owner: the window stays top-level, x and y are screen
// coordinates, and the size includes frame and title bar. Returns null on failure.
Handle createWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                    void* parentWindow, void* instance) {
    return CreateWindowExA(WS_EX_APPWINDOW, className, title, WS_VISIBLE | WS_OVERLAPPEDWINDOW, x, y, width,
                           height, static_cast<HWND>(parentWindow), nullptr, static_cast<HINSTANCE>(instance),
                           nullptr);
}

// WM_DESTROY is delivered before DestroyWindow returns, so onWindowDestroy runs inside this call.
void destroyWindow(Handle window) {
    if (window != nullptr) DestroyWindow(hwnd(window));
}

void runPendingMessages(Handle) {}

// Only the pointer is stored in the window, so the record must outlive its use through
// attachedModule.
void attachModule(Handle window, ModuleRecord* module) {
    SetWindowLongPtrA(hwnd(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(module));
}

ModuleRecord* attachedModule(Handle window) {
    return reinterpret_cast<ModuleRecord*>(GetWindowLongPtrA(hwnd(window), GWLP_USERDATA));
}

void clientSize(Handle window, int32_t& width, int32_t& height) {
    RECT r{};
    GetClientRect(hwnd(window), &r);
    // A client rectangle starts at 0,0, so right and bottom are the size itself.
    width = r.right;
    height = r.bottom;
}

void outerPosition(Handle window, int32_t& left, int32_t& top) {
    RECT r{};
    GetWindowRect(hwnd(window), &r);
    left = r.left;
    top = r.top;
}

// Takes the outer size, unlike clientSize. SWP_NOMOVE makes the 0, 0 position ignored.
void resizeWindow(Handle window, int32_t width, int32_t height) {
    SetWindowPos(hwnd(window), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

bool isMinimised(Handle window) { return IsIconic(hwnd(window)) != 0; }

// Returns false and leaves value untouched for a missing key or an empty entry alike. Longer text
// is cut to capacity - 1 characters plus the terminator.
bool readSetting(const char* key, char* value, int32_t capacity) {
    if (value == nullptr || capacity < 2) return false;
    // The file of the module this code is linked into: the DLL itself.
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(reinterpret_cast<HMODULE>(&__ImageBase), path, MAX_PATH);
    // A length of MAX_PATH means the path was truncated.
    if (length == 0 || length >= MAX_PATH) return false;
    // Cuts the path after its last separator: for "C:\Plug\vis.dll" end goes from 15 to 8, and the
    // ini name is written from there.
    DWORD end = length;
    while (end > 0 && path[end - 1] != '\\' && path[end - 1] != '/') --end;
    static const char fileName[] = "vis_Quavertix.ini";
    // sizeof counts the terminating zero, so the check and the copy below both include it.
    if (end + sizeof fileName > sizeof path) return false;
    for (size_t i = 0; i < sizeof fileName; ++i) path[end + i] = fileName[i];
    char text[256];
    const DWORD got = GetPrivateProfileStringA("Quavertix", key, "", text, sizeof text, path);
    if (got == 0) return false;
    int32_t i = 0;
    for (; i < capacity - 1 && text[i] != 0; ++i) value[i] = text[i];
    value[i] = 0;
    return true;
}

void workAreaSize(Handle window, int32_t& width, int32_t& height) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoA(MonitorFromWindow(hwnd(window), MONITOR_DEFAULTTONEAREST), &monitor)) area = monitor.rcWork;
    // A second monitor's area need not start at 0: edges 1920 and 3840 give a width of 1920.
    width = area.right - area.left;
    height = area.bottom - area.top;
}

void showWindow(Handle window) { ShowWindow(hwnd(window), SW_SHOWNORMAL); }

void validateWindow(Handle window) { ValidateRect(hwnd(window), nullptr); }

void messageBox(void* owner, const char* text, const char* caption) {
    MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK);
}

// Pair each successful call with releaseDeviceContext.
Handle getDeviceContext(Handle window) { return GetDC(hwnd(window)); }

void releaseDeviceContext(Handle window, Handle deviceContext) { ReleaseDC(hwnd(window), hdc(deviceContext)); }

// Must succeed before createContext on the same device context. Windows lets a window's pixel
// format be set only once.
int32_t setupPixelFormat(Handle deviceContext) {
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);  // 40
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;  // 0x25
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 16;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(hdc(deviceContext), &descriptor);
    if (format == 0) return 0;
    return SetPixelFormat(hdc(deviceContext), format, &descriptor) ? 1 : 0;
}

Handle createContext(Handle deviceContext) { return wglCreateContext(hdc(deviceContext)); }

// A null context releases the calling thread's current one.
void makeCurrent(Handle deviceContext, Handle context) {
    wglMakeCurrent(hdc(deviceContext), static_cast<HGLRC>(context));
}

void deleteContext(Handle context) { wglDeleteContext(static_cast<HGLRC>(context)); }

void swapBuffers(Handle deviceContext) { SwapBuffers(hdc(deviceContext)); }

void postQuit() { PostQuitMessage(0); }

// Posts without waiting for the parent, and passes both parameters on unchanged, so repeat count
// and scan code survive.
void forwardKey(void* parentWindow, const KeyMessage& key) {
    PostMessageA(static_cast<HWND>(parentWindow), key.down ? WM_KEYDOWN : WM_KEYUP,
                 static_cast<WPARAM>(key.wParam), static_cast<LPARAM>(key.lParam));
}

}  // namespace platform

}  // namespace qx
