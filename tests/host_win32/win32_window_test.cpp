// What only the Windows build shows: the window class, styles, owner and
// user data of the visualization window, and its pixel format.
#include <windows.h>

#include <gtest/gtest.h>

#include "win32_host.h"

namespace qx::test {

// Checks native properties of the library's window that the shared driver interface does not
// expose. The fixture loads the library and prepares module 0 for each test. The tests call Init
// and Quit themselves, because the first also checks what is left after Quit.
std::string libraryPath();

namespace {

const char* const className = "Quavertix 0.73 Beta";

class Win32Window : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A failed assertion here skips the test body, so no test runs with a null module.
        // TearDown still runs and copes with a library that never loaded.
        ASSERT_TRUE(host.load(libraryPath(), error)) << error;
        module = host.header()->getModule(0);
        host.prepare(module);
    }
    void TearDown() override { host.unload(); }

    host::Win32Host host;
    ModuleRecord* module = nullptr;
};

}  // namespace

TEST_F(Win32Window, WindowIsAnOwnedAppWindowCarryingItsModule) {
    ASSERT_EQ(module->Init(module), 0);
    HWND window = host::Win32Host::pluginWindow();
    ASSERT_NE(window, nullptr);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    // The style is masked and compared with the whole mask, so every one of these bits must be
    // set; a test for non-zero would accept just one.
    EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_VISIBLE), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_NE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(GetWindow(window, GW_OWNER), host.parent());
    EXPECT_EQ(reinterpret_cast<ModuleRecord*>(GetWindowLongPtrA(window, GWLP_USERDATA)), module);

    WNDCLASSA windowClass{};
    // The class is looked up under the library's instance, not the executable's, so it must have
    // been registered by the library.
    ASSERT_TRUE(GetClassInfoA(host.instance(), className, &windowClass));
    EXPECT_EQ(windowClass.style, 0u);
    EXPECT_EQ(windowClass.hbrBackground, nullptr);
    EXPECT_EQ(windowClass.hCursor, nullptr);

    module->Quit(module);
    // Messages still queued by Quit are dispatched before checking that window and class are gone.
    host.pump();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(GetClassInfoA(host.instance(), className, &windowClass));
}

TEST_F(Win32Window, DeviceContextHasTheDoubleBufferedRgbaFormat) {
    ASSERT_EQ(module->Init(module), 0);
    HWND window = host::Win32Host::pluginWindow();
    HDC dc = GetDC(window);
    const int format = GetPixelFormat(dc);
    // GetPixelFormat returns 0 when no format has been set on the device context.
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR descriptor{};
    ASSERT_GT(DescribePixelFormat(dc, format, sizeof descriptor, &descriptor), 0);
    ReleaseDC(window, dc);
    const DWORD required = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    EXPECT_EQ(descriptor.dwFlags & required, required);
    EXPECT_EQ(descriptor.iPixelType, PFD_TYPE_RGBA);
    // Lower bounds, since a driver may choose a deeper format than requested.
    EXPECT_GE(descriptor.cColorBits, 24);
    EXPECT_GE(descriptor.cDepthBits, 16);
    module->Quit(module);
    host.pump();
}

}  // namespace qx::test
