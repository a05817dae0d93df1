#include "host/modules.h"
#include "host/window_globals.h"
#include "window/platform_window.h"

namespace qx {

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
    platform::resizeWindow(mainWindow, 2 * requestedClientWidth - clientWidth,
                           2 * requestedClientHeight - clientHeight);
    platform::showWindow(mainWindow);
    return 0;
}

}  // namespace qx
