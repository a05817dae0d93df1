/*
 * Fills the extension table for a web page: its functions choose the canvas, set the geometry and
 * the beat lock, toggle fullscreen and report the state of the current scene.
 */
#include "host/web_extension.h"

#include "direction/beat_lock.h"
#include "host/window_globals.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "window/web_window.h"

namespace qx {

namespace {

int32_t setWindowElement(const char* cssSelector) { return platform::setWindowElement(cssSelector) ? 1 : 0; }

int32_t getFrameState(QxWebFrameState* out) {
    if (out == nullptr) return 0;
    *out = QxWebFrameState{};
    // Without a scene the page still gets a cleared struct, with valid and beatLockMode both 0.
    const SceneContext* scene = currentScene;
    if (scene == nullptr) return 0;
    out->valid = 1;
    out->energy = scene->energyHistory[0];
    out->beatPosition = scene->beatPosition;
    out->tempoBin = scene->tempoBin;
    out->framesPerSecond = scene->framesPerSecond;
    out->beatLockMode = beatLock.mode();
    return 1;
}

int32_t toggleFullscreen() { return platform::toggleFullscreen(mainWindow); }

void setBeatLock(int32_t mode, float accent) { beatLock.setMode(mode, accent); }

// Initialised by position: version 1 first, then the functions in the order of QxWebExtension.
const QxWebExtension extension = {1, setWindowElement, setNextWindowGeometry, getFrameState, toggleFullscreen,
                                  setBeatLock};

}  // namespace

const QxWebExtension* webExtension() { return &extension; }

}  // namespace qx
