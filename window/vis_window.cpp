#include "window/vis_window.h"

#include "host/plugin_api.h"
#include "host/window_globals.h"
#include "scene/scene.h"

namespace qx {

void onWindowCreate(platform::Handle window) {
    windowDC = platform::getDeviceContext(window);
    if (platform::setupPixelFormat(windowDC) == 0) {
        // The creation goes on: without a context nothing is drawn, but the
        // module still answers every call of the host.
        platform::messageBox(window, "Error registering window class", "Opps");
    }
    glContext = platform::createContext(windowDC);
    platform::makeCurrent(windowDC, glContext);
    startScene();
}

void onWindowDestroy(platform::Handle window) {
    deleteSceneTextures();  // the context is still current
    platform::makeCurrent(windowDC, nullptr);
    platform::deleteContext(glContext);
    platform::releaseDeviceContext(window, windowDC);
    // A frame requested after the window is gone must not reach a released
    // device context.
    windowDC = nullptr;
    platform::postQuit();
}

void rememberWindowPosition(platform::Handle window) {
    // A minimised window stands at the system's placeholder position; the
    // next start opens where the user last saw it.
    if (!platform::isMinimised(window)) platform::outerPosition(window, windowLeft, windowTop);
}

void onWindowMove(platform::Handle window) {
    rememberWindowPosition(window);
    onWindowPaint(window);
}

void onWindowPaint(platform::Handle window) {
    renderFrame(0);
    platform::swapBuffers(windowDC);
    platform::validateWindow(window);
}

void onWindowSize(platform::Handle window, int32_t width, int32_t height) {
    if (glContext == nullptr) return;
    resizeViewport(width, height);
    // Minimised, the client area is empty: the size to remember is the last
    // one the user saw.
    if (platform::isMinimised(window)) return;
    windowWidth = width;
    windowHeight = height;
}

bool onWindowKey(platform::Handle window, const platform::KeyMessage& key) {
    if (key.down && key.key == platform::escapeKey) {
        platform::postQuit();
        return true;
    }
    const ModuleRecord* module = platform::attachedModule(window);
    if (module != nullptr) platform::forwardKey(module->parentWindow, key);
    return false;
}

}  // namespace qx
