// What a web page hosting the plug-in needs beyond the plug-in interface of
// plugin_api.h. The web build (quavertix.js with quavertix.wasm) runs the
// plug-in in the page: the page calls winampVisGetHeader, the module records'
// Init, Render and Quit through the module's function table, and this one
// extension entry point, exported as "quavertixWebExtension".
//
// Module record fields in the page:
//   parentWindow  an opaque value of the page's choosing, handed back with
//                 every forwarded key; may be null.
//   instance      not used; may be null.
//
// The window is a canvas of the page (setWindowElement; "#quavertix" until
// set) and its rendering context a WebGL context on it, made current by
// Init. The page calls Render once per animation frame with the spectrum
// bytes filled in; the browser shows the frame when the animation frame ends.
//
// Messages for the page go to the handlers it puts on the module object, as
// Module.quavertixHost = { messageBox(text, caption), quit(), key(parent, key,
// down) }:
//   - messageBox: what a message box would show (the about box, failures);
//   - quit: the quit message, posted when Escape is pressed in the window
//     (the page is expected to call Quit then, later: never from inside the
//     handler) and when the window is destroyed, inside Quit itself (the
//     page ignores that one);
//   - key: any other key pressed or released on the page outside its form
//     fields, with the browser's key code (digits and letters are their
//     upper-case character codes).
#pragma once

#include <cstdint>

extern "C" {

struct QxWebFrameState {
    int32_t valid;  // 0 when no scene runs
    float energy;   // the energy of the latest frame
    float beatPosition;
    float tempoBin;
    float framesPerSecond;
    int32_t beatLockMode;  // as set by setBeatLock
};

struct QxWebExtension {
    int32_t version;  // 1
    // The CSS selector of the canvas for the next Init; returns 0 (and keeps
    // the last one) when it is null or longer than 127 bytes.
    int32_t (*setWindowElement)(const char* cssSelector);
    // Client size of the next window (takes effect at the next Init, as the
    // requested client size too).
    void (*setWindowGeometry)(int32_t left, int32_t top, int32_t width, int32_t height);
    // Per-frame state for the page's display; returns 0 when no scene runs.
    int32_t (*getFrameState)(QxWebFrameState* out);
    // Asks for fullscreen of the window's canvas, or leaves it; returns 1
    // when fullscreen was asked for. Browsers grant it only while a key
    // press or click is being handled.
    int32_t (*toggleFullscreen)(void);
    // The beat lock, as setBeatLock of host/linux_host.h: mode 0 the dance
    // clock from the plug-in's tempo estimate alone, 2 locked to the
    // plug-in's own beat tracker on the spectrum (1, locked to beats handed
    // in by the host, runs as 0 here: a page has no way to hand beats in);
    // accent 0..1, how much the dancer slows into each beat. The mode lasts
    // as long as the module is loaded.
    void (*setBeatLock)(int32_t mode, float accent);
};

typedef const QxWebExtension* (*GetWebExtensionFn)(void);

const QxWebExtension* quavertixWebExtension(void);

}  // extern "C"
