/*
 * Hosts the library in this process and diverts two of its imports, so that message boxes are
 * recorded and frames are copied on their way to the screen. `load` patches the import table
 * before any module is initialised. From then on the replacements and the parent window's
 * procedure write to the variables below, and the take methods and `lastFrame` read them. Those
 * variables belong to the process and not to a host object, so two hosts at once would mix their
 * records.
 */
#include "win32_host.h"

#include <GL/gl.h>

#include <cstring>

namespace qx::host {

namespace {

const char* const parentClass = "Quavertix test host";

// One host per process: the interceptions are plain functions.
std::vector<InterceptedBox> boxes;
// Filled by `parentProc` while messages are dispatched, so it only grows during a pump or a direct
// send.
std::vector<ParentKey> parentKeys;
std::vector<unsigned char> frameRgba;
int32_t frameWidth = 0;
int32_t frameHeight = 0;
// The address the library imported before patching. `load` sets it before the library can render,
// and `interceptSwapBuffers` passes each swap on to it.
BOOL(WINAPI* realSwapBuffers)(HDC) = nullptr;

// Returning IDOK at once keeps the library from waiting for a click that no one will make.
int WINAPI interceptMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT) {
    boxes.push_back({owner, text ? text : "", caption ? caption : ""});
    return IDOK;
}

// The library's rendering context is current when it swaps: its back buffer
// holds the finished frame.
BOOL WINAPI interceptSwapBuffers(HDC dc) {
    RECT client{};
    GetClientRect(WindowFromDC(dc), &client);
    // A minimised window has an empty client area. The swap then leaves the last good frame in
    // place.
    if (client.right > 0 && client.bottom > 0 && wglGetCurrentContext() != nullptr) {
        frameWidth = client.right;
        frameHeight = client.bottom;
        std::vector<unsigned char> bottomUp(static_cast<size_t>(frameWidth) * frameHeight * 4);
        // Rows are packed without padding, which the row size of width times 4 below relies on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        frameRgba.resize(bottomUp.size());
        const size_t row = static_cast<size_t>(frameWidth) * 4;
        // OpenGL delivers the bottom row first, so the rows are reversed: at height 3, output row
        // 0 comes from input row 2.
        for (int32_t y = 0; y < frameHeight; ++y)
            std::memcpy(&frameRgba[y * row], &bottomUp[(frameHeight - 1 - y) * row], row);
    }
    // The contents of the back buffer are undefined after a swap, so the copy has to come first.
    return realSwapBuffers(dc);
}

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
        parentKeys.push_back({message, wParam, lParam, window});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Points the library's import of dll!function at a replacement; returns the
// address it imported before, or null when it imports no such function.
void* patchImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    // A loaded module's handle is its base address, and the offsets in its headers are relative to
    // it.
    auto base = reinterpret_cast<unsigned char*>(module);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        // DLL names are compared without regard to case, since import tables spell them either
        // way. Function names are case-sensitive.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        // The loader overwrites the `FirstThunk` entries with addresses, while the original table
        // keeps the names. Both have the same order, so the name at index n belongs to the slot at
        // index n.
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name to compare, and its value must not be read as an
            // offset.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD oldProtection = 0;
            // The import table may be read-only once loaded, and writing to it would then fault.
            // The old protection is put back after the write.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &oldProtection);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, oldProtection, &oldProtection);
            return previous;
        }
    }
    return nullptr;
}

}  // namespace

Win32Host::Win32Host() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = parentProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = parentClass;
    RegisterClassA(&windowClass);
    // The window is created without WS_VISIBLE and stays hidden. It exists to own the library's
    // window and to receive forwarded keys.
    parentWindow = CreateWindowExA(0, parentClass, "Quavertix test host", WS_OVERLAPPEDWINDOW, 600, 10, 200, 100,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);
}

Win32Host::~Win32Host() {
    // The library goes first, while its parent window still exists. The class comes last because
    // it cannot be unregistered while a window uses it.
    unload();
    DestroyWindow(parentWindow);
    UnregisterClassA(parentClass, GetModuleHandleA(nullptr));
}

std::string Win32Host::windowsPath(const std::string& path) {
    // The empty check also guards the access to the first character. "/tmp/a.dll" becomes
    // "Z:\tmp\a.dll".
    if (path.empty() || path[0] != '/') return path;
    std::string converted = "Z:" + path;
    for (char& c : converted)
        if (c == '/') c = '\\';
    return converted;
}

bool Win32Host::load(const std::string& unixOrWindowsPath, std::string& error) {
    const std::string path = windowsPath(unixOrWindowsPath);
    if (GetModuleHandleA("vis_Quavertix.dll") != nullptr) {
        error = "the library is still loaded";
        return false;
    }
    library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (GetProcAddress(library, "winampVisGetHeader") == nullptr) {
        error = "no export winampVisGetHeader";
        unload();
        return false;
    }
    // A library without this import is refused, since its boxes could not be caught. Failures from
    // here on unload it again, which also discards any slot already patched.
    if (patchImport(library, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(interceptMessageBox)) == nullptr) {
        error = "the library imports no MessageBoxA";
        unload();
        return false;
    }
    realSwapBuffers = reinterpret_cast<BOOL(WINAPI*)(HDC)>(
        patchImport(library, "gdi32.dll", "SwapBuffers", reinterpret_cast<void*>(interceptSwapBuffers)));
    if (realSwapBuffers == nullptr) {
        error = "the library imports no SwapBuffers";
        unload();
        return false;
    }
    // These outlive a host object, so the records of an earlier load are dropped here.
    boxes.clear();
    parentKeys.clear();
    frameRgba.clear();
    frameWidth = frameHeight = 0;
    quitSeen = false;
    return true;
}

void Win32Host::unload() {
    if (library == nullptr) return;
    FreeLibrary(library);
    library = nullptr;
}

PluginHeader* Win32Host::header() {
    auto getHeader = reinterpret_cast<GetHeaderFn>(reinterpret_cast<void*>(GetProcAddress(library, "winampVisGetHeader")));
    return getHeader ? getHeader() : nullptr;
}

void Win32Host::prepare(ModuleRecord* module) {
    module->parentWindow = parentWindow;
    module->instance = library;
}

void Win32Host::pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitSeen = true;
            // Going on after a quit message lets the messages behind it still be dispatched.
            continue;
        }
        // Key messages are not translated first, so no WM_CHAR messages arise from them.
        DispatchMessageA(&message);
    }
}

bool Win32Host::takeQuit() {
    pump();
    const bool seen = quitSeen;
    quitSeen = false;
    return seen;
}

std::vector<ParentKey> Win32Host::takeParentKeys() {
    pump();
    std::vector<ParentKey> keys;
    keys.swap(parentKeys);
    return keys;
}

std::vector<InterceptedBox> Win32Host::takeBoxes() {
    std::vector<InterceptedBox> b;
    b.swap(boxes);
    return b;
}

// Wine processes of one prefix share their windows: only this process's
// window counts.
HWND Win32Host::pluginWindow() {
    // Each search resumes behind the window found last, so a window of another process is passed
    // over and not found again.
    for (HWND w = FindWindowExA(nullptr, nullptr, "Quavertix 0.73 Beta", nullptr); w != nullptr;
         w = FindWindowExA(nullptr, w, "Quavertix 0.73 Beta", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId()) return w;
    }
    return nullptr;
}

bool Win32Host::lastFrame(std::vector<unsigned char>& rgba, int32_t& width, int32_t& height) const {
    // Empty until the first swap of a window with a non-empty client area; the outputs are then
    // left untouched.
    if (frameRgba.empty()) return false;
    rgba = frameRgba;
    width = frameWidth;
    height = frameHeight;
    return true;
}

void Win32Host::fillSpectrum(ModuleRecord* module, int32_t frame, int32_t framesPerSecond) {
    // Half a second per beat: 30 frames per second give a beat every 15 frames. Rates of 1 or less
    // use 1, so the remainder below never divides by zero.
    const int32_t beatFrames = framesPerSecond > 1 ? framesPerSecond / 2 : 1;
    const int32_t phase = frame % beatFrames;
    const int level = phase == 0 ? 220 : phase == 1 ? 140 : 40;
    // The level falls by one every 8 bins and the upper half is silent. At bin 287 the drop is 35,
    // so even the floor of 40 stays at 5 and the cast to a byte cannot wrap.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 576; ++i)
            module->spectrumData[channel][i] = static_cast<unsigned char>(i < 288 ? level - i / 8 : 0);
}

}  // namespace qx::host
