/*
 * Fills the extension table for Linux hosts with thin functions that pass each call on to the
 * window, the beat lock, the frame capture or the scene. The host's hooks are kept in one static
 * copy, which small adapters read whenever the plug-in asks for the time or a seed.
 */
#include <cstdlib>

#include "direction/beat_lock.h"
#include "host/frame_capture.h"
#include "host/linux_extension.h"
#include "host/window_globals.h"
#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"
#include "window/sdl_window.h"
#include "window/system.h"

namespace qx {

namespace {

// A copy, so the host's struct may go after the call, but what its user pointer refers to must
// stay valid while the hooks are set.
QxHostHooks hostHooks{};

int32_t hostClock() { return hostHooks.clockMs(hostHooks.user); }
int64_t hostTimeOfDay() { return hostHooks.timeOfDay(hostHooks.user); }
// Ignores the seed it is given, so every seeding restarts the same rand() sequence.
void fixedSeed(unsigned) { std::srand(hostHooks.fixedSeed); }

// An adapter is installed only where its hook is set, so the adapters never call through null.
void setHostHooks(const QxHostHooks* hooks) {
    hostHooks = hooks ? *hooks : QxHostHooks{};
    SystemHooks system;
    system.clockMs = hostHooks.clockMs ? hostClock : nullptr;
    system.timeOfDay = hostHooks.timeOfDay ? hostTimeOfDay : nullptr;
    system.seedRandom = hostHooks.useFixedSeed ? fixedSeed : nullptr;
    setSystemHooks(&system);
}

int32_t getFrameState(QxFrameState* out) {
    if (out == nullptr) return 0;
    *out = QxFrameState{};
    const SceneContext* scene = currentScene;
    if (scene == nullptr) return 0;
    out->valid = 1;
    out->energy = scene->energyHistory[0];
    out->beatPosition = scene->beatPosition;
    out->tempoBin = scene->tempoBin;
    out->framesPerSecond = scene->framesPerSecond;
    const Vector4& root = mainSkeleton.getRootOffset();
    // boneCount must not exceed the 25 rows of joints.
    for (int k = 0; k < Skeleton::boneCount; ++k) {
        const Vector4& p = mainSkeleton.joints[k].posed;
        out->joints[k][0] = p.x + root.x;
        out->joints[k][1] = p.y + root.y;
        out->joints[k][2] = p.z + root.z;
    }
    return 1;
}

uint32_t forwardedKeyEventType() { return platform::forwardedKeyEventType(); }

int32_t toggleFullscreen() { return platform::toggleFullscreen(mainWindow); }

void setBeatLock(int32_t mode, float accent) { beatLock.setMode(mode, accent); }

void submitBeat(double timeMs, float confidence) {
    // The clock is read at the call: at 10000, beats from 9000 to 15000 are in range.
    beatLock.submitBeat(timeMs, confidence, static_cast<double>(systemClockMs()));
}

void setWindowTitle(const char* utf8) { platform::setHostTitle(mainWindow, utf8); }

void setDrawing(int32_t draws) { setFrameDrawing(draws != 0); }

// Initialised by position, so the order must match QxLinuxExtension.
const QxLinuxExtension extension = {
    4,
    setHostHooks,
    setNextWindowGeometry,
    setCaptureBuffer,
    getFrameState,
    forwardedKeyEventType,
    toggleFullscreen,
    setBeatLock,
    submitBeat,
    setWindowTitle,
    setDrawing,
};

}  // namespace

const QxLinuxExtension* linuxExtension() { return &extension; }

}  // namespace qx
