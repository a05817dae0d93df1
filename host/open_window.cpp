#include "host/modules.h"
#include "host/window_globals.h"
#include "window/platform_window.h"

namespace qx {

int32_t correctedOuterSize(int32_t requested, int32_t client, int32_t workArea) {
    // From a remembered size above twice the request the correction would
    // be negative; from a small one it could outgrow the screen. The
    // request itself is always granted.
    const int64_t corrected = 2 * static_cast<int64_t>(requested) - client;
    int64_t outer = workArea > 0 && corrected > workArea ? workArea : corrected;
    if (outer < requested) outer = requested;
    return static_cast<int32_t>(outer);
}

int32_t openWindow(ModuleRecord* module) {
    if (!platform::registerWindowClass(module->instance)) {
        platform::messageBox(module->parentWindow, "An error registering window class", "opps");
        return 1;
    }
    mainWindow = platform::createWindow(module->description, windowLeft, windowTop, windowWidth,
                                        windowHeight, module->parentWindow, module->instance);
    if (mainWindow == nullptr) {
        // The class stays registered until a Quit unregisters it.
        platform::messageBox(module->parentWindow, "Error creating window", "blah");
        return 1;
    }
    platform::attachModule(mainWindow, module);

    // The window was created with the remembered client size as its outer
    // size; growing it by what the frame took gives the requested client
    // area (exactly so at the first start, when the two sizes agree).
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    platform::clientSize(mainWindow, clientWidth, clientHeight);
    int32_t areaWidth = 0;
    int32_t areaHeight = 0;
    platform::workAreaSize(mainWindow, areaWidth, areaHeight);
    platform::resizeWindow(mainWindow, correctedOuterSize(requestedClientWidth, clientWidth, areaWidth),
                           correctedOuterSize(requestedClientHeight, clientHeight, areaHeight));
    platform::showWindow(mainWindow);
    return 0;
}

}  // namespace qx
