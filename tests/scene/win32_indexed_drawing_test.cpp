// The index lists against the tree walk, and the one-sided drawing against
// the two-sided one, in the 32-bit Windows build, through opengl32 in a WGL
// window (under Wine in the test runs): the same checks as the native ones,
// on the platform the plug-in ships for.
#include <windows.h>

#include "drawing_ways.h"

namespace {

constexpr int side = 200;

// A shown window of side x side pixels with a double-buffered context with
// a 16-bit depth buffer, current for the object's lifetime.
class WglWindow {
public:
    WglWindow() {
        WNDCLASSA windowClass{};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "quavertix drawing test";
        RegisterClassA(&windowClass);
        RECT area{0, 0, side, side};
        AdjustWindowRect(&area, WS_OVERLAPPEDWINDOW, FALSE);
        window = CreateWindowA(windowClass.lpszClassName, "drawing test", WS_OVERLAPPEDWINDOW, 0, 0,
                               area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
        if (!window) return;
        ShowWindow(window, SW_SHOWNOACTIVATE);
        deviceContext = GetDC(window);
        PIXELFORMATDESCRIPTOR descriptor{};
        descriptor.nSize = sizeof descriptor;
        descriptor.nVersion = 1;
        descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        descriptor.iPixelType = PFD_TYPE_RGBA;
        descriptor.cColorBits = 24;
        descriptor.cDepthBits = 16;
        const int format = ChoosePixelFormat(deviceContext, &descriptor);
        if (format == 0 || !SetPixelFormat(deviceContext, format, &descriptor)) return;
        context = wglCreateContext(deviceContext);
        if (context && !wglMakeCurrent(deviceContext, context)) {
            wglDeleteContext(context);
            context = nullptr;
        }
    }
    ~WglWindow() {
        if (context) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (deviceContext) ReleaseDC(window, deviceContext);
        if (window) DestroyWindow(window);
        UnregisterClassA("quavertix drawing test", GetModuleHandleA(nullptr));
    }
    WglWindow(const WglWindow&) = delete;
    WglWindow& operator=(const WglWindow&) = delete;

    bool ok() const { return context != nullptr; }

private:
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;
};

std::vector<unsigned char> readWindow() {
    std::vector<unsigned char> rgba(static_cast<size_t>(side) * side * 4);
    qx::gl::readPixels(0, 0, side, side, rgba.data());
    return rgba;
}

}  // namespace

TEST(IndexedDrawing, SendsAndPaintsExactlyWhatTheTreeWalkDoesAtEveryLevelThroughOpengl32) {
    WglWindow window;
    ASSERT_TRUE(window.ok()) << "no WGL context";
    qx::test::expectIndexedDrawingMatchesTreeWalk(side, readWindow);
}

TEST(OneSidedDrawing, PaintsExactlyWhatTwoSidedDrawingPaintsAtEveryLevelThroughOpengl32) {
    WglWindow window;
    ASSERT_TRUE(window.ok()) << "no WGL context";
    qx::test::expectOneSidedMatchesTwoSided(side, readWindow);
}

TEST(HiddenReflection, LeftOutPaintsExactlyWhatTheWholeReflectionPaintsAtEveryLevelThroughOpengl32) {
    WglWindow window;
    ASSERT_TRUE(window.ok()) << "no WGL context";
    qx::test::expectHiddenReflectionLeftOutExactly(side, readWindow);
}
