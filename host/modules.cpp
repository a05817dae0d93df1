/*
 * Serves the host's module callbacks: the host picks a record with getModule, calls its Init, then
 * Render for each frame and Quit at the end. The five Inits differ in the level of detail they set
 * and, for the two lowest, in the window size; each reads the settings before it opens the window.
 * Render reduces the spectrum to one energy value and drives the scene with it. The window and the
 * scene are shared globals, so two modules cannot run side by side.
 */
#include "host/modules.h"

#include "host/frame_capture.h"
#include "host/settings_file.h"
#include "host/window_globals.h"
#include "scene/scene.h"
#include "scene/shared_globals.h"
#include "window/platform_window.h"

namespace qx {

namespace {

// Creation size and requested size must agree for openWindow's correction to be exact: with side
// 100 and a client area that comes out at 84, the outer size becomes 2 * 100 - 84 = 116.
void setSizes(int32_t side) {
    windowWidth = windowHeight = side;
    requestedClientWidth = requestedClientHeight = side;
}

int32_t initNormal(ModuleRecord* module) {
    applySettingsFile();
    levelOfDetail = 3;
    return openWindow(module);
}

int32_t initVeryLow(ModuleRecord* module) {
    applySettingsFile();
    levelOfDetail = 1;
    setSizes(100);
    return openWindow(module);
}

int32_t initLow(ModuleRecord* module) {
    applySettingsFile();
    levelOfDetail = 2;
    setSizes(200);
    return openWindow(module);
}

int32_t initHigh(ModuleRecord* module) {
    applySettingsFile();
    levelOfDetail = 4;
    return openWindow(module);
}

int32_t initVeryHigh(ModuleRecord* module) {
    applySettingsFile();
    levelOfDetail = 5;
    return openWindow(module);
}

int32_t render(ModuleRecord* module) {
    platform::runPendingMessages(mainWindow);
    renderFrame(spectrumEnergy(*module), module->spectrumData[0]);
    // renderFrame has run by now, so an undrawn frame skips just the read-back and the swap here.
    if (!framesDrawn()) return 0;
    captureFrame();
    platform::swapBuffers(windowDC);
    return 0;
}

void quit(ModuleRecord* module) {
    // Textures go while the window and its rendering context still exist.
    if (currentScene != nullptr) deleteSceneTextures();
    platform::destroyWindow(mainWindow);
    // The handle is dead now; a second Quit must not reach it.
    mainWindow = nullptr;
    platform::unregisterWindowClass(module->instance);
    // Nothing uses the scene after the module has ended; a later Init builds
    // a new one, so keeping it would only grow the process with every run.
    releaseScene();
}

void config(ModuleRecord* module) {
    platform::messageBox(module->parentWindow, aboutText(), aboutCaption);
}

ModuleRecord makeRecord(const char* description, ModuleInitFn init) {
    ModuleRecord r{};
    r.description = description;
    r.latencyMs = 1;
    r.delayMs = 1;
    r.spectrumChannels = 1;
    r.waveformChannels = 1;
    r.Config = config;
    r.Init = init;
    r.Render = render;
    r.Quit = quit;
    r.userData = nullptr;
    return r;
}

// getModule's index is the position here, which does not follow the level: index 0 sets level 3,
// index 1 level 1.
ModuleRecord modules[5] = {
    makeRecord("Quavertix: Normal level of detail", initNormal),
    makeRecord("Quavertix: Very low level of detail", initVeryLow),
    makeRecord("Quavertix: Low level of detail", initLow),
    makeRecord("Quavertix: High level of detail", initHigh),
    makeRecord("Quavertix: Very high level of detail", initVeryHigh),
};

PluginHeader header = {0x101, "Quavertix 0.73 Beta", getModule};

}  // namespace

const char* const aboutCaption = "About Quavertix";

const char* aboutText() {
    return "Quavertix 0.73 Beta\n"
           "\n"
           "Copyright (c) 2026 the Quavertix developers. All rights reserved.\n"
           "https://www.quavertix.org/";
}

PluginHeader* pluginHeader() { return &header; }

ModuleRecord* getModule(int32_t index) {
    if (index < 0 || index > 4) return nullptr;
    return &modules[index];
}

// With all 288 bytes at 100 the sum is 28800 and the energy 9.6.
float spectrumEnergy(const ModuleRecord& module) {
    int32_t sum = 0;
    for (int i = 0; i < 288; ++i) sum += module.spectrumData[0][i];
    return static_cast<float>(sum * (1.0 / 3000.0));
}

}  // namespace qx
