// What a Linux host needs beyond the plug-in interface of plugin_api.h. The
// Linux build of the plug-in (vis_Quavertix.so) runs its window on SDL2 in the
// host's process; this header defines what the module record's host fields
// mean there and the one extension entry point the .so exports besides
// winampVisGetHeader. The Windows DLL exports nothing of this.
//
// Module record fields on Linux:
//   parentWindow  an opaque value of the host's choosing, handed back in every
//                 forwarded key event (data1); may be null. It is not an SDL
//                 window: message boxes have no owner.
//   instance      not used; may be null.
//
// SDL and the rendering context. The host initialises SDL (at least its
// events; video too if it has windows of its own) before Init and quits it
// after the last Quit: the plug-in takes its own reference on the video
// subsystem for each run and gives it back in Quit, and the quit event of
// the window's destruction would be lost if that were the last one. The
// plug-in's OpenGL context is current on the host's thread from Init to Quit,
// and the host leaves it so (no GL of its own on that thread in between).
// Window sizes are client sizes: the window manager's
// frame is not counted, and the position is that of the client area.
//
// Events. The plug-in watches SDL's event queue (SDL_AddEventWatch) for the
// events of its own window, so the host must pump SDL events on the thread
// that calls Init/Render/Quit (SDL_PollEvent does); events queued on other
// threads never reach the plug-in's window. Moves, size changes and
// exposures of the window are acted on at the next Render (each move and
// exposure draws and shows one frame with energy 0 first, as a paint does
// on Windows): the watch runs inside SDL's lock and draws nothing there.
// Then:
//   - Escape pressed in the plug-in's window, or the window closed: the
//     plug-in pushes SDL_QUIT; the host is expected to call Quit. (Closing
//     does not destroy the window here; Quit does.)
//   - Any other key, pressed or released: the plug-in pushes a user event of
//     the type forwardedKeyEventType() with code 0 (pressed) or 1 (released),
//     data1 = parentWindow and data2 = the SDL_Keycode (cast through intptr_t).
//     Hosts act on these, not on raw key events of the plug-in's window.
#pragma once

#include <cstdint>

extern "C" {

struct QxHostHooks {
    // Each null member keeps the plug-in's default.
    int32_t (*clockMs)(void* user);    // milliseconds, never 0 (default: elapsed time)
    int64_t (*timeOfDay)(void* user);  // seconds, for seeding (default: time())
    void* user;
    int32_t useFixedSeed;  // 1: every seeding uses fixedSeed instead of the time
    uint32_t fixedSeed;
};

struct QxFrameState {
    int32_t valid;  // 0 when no scene runs
    float energy;   // the energy of the latest frame
    float beatPosition;
    float tempoBin;
    float framesPerSecond;
    float joints[25][3];  // every joint's posed position plus the root offset
};

// Beat lock (version 2). The dance clock can be locked to the music's beats:
// the integer beat positions, at which the dance reaches its scheduled poses,
// are then kept on the beats, and within each beat the motion eases into the
// beat and out of it by the accent (0 none .. 1 strongest).
//   mode 0  the dance clock alone, from the plug-in's tempo estimate (the
//           default, as for the DLL);
//   mode 1  locked to the beats the host hands in through submitBeat;
//   mode 2  locked to the plug-in's own tracker, which listens to the
//           spectrum of every Render.
// Until a source has given two beats a usable interval the clock runs
// exactly as in mode 0. Once locked, it follows the beats' tempo within a
// few beats and their phase with bounded, smooth corrections (never
// backwards, no jumps); when the beats stop, it runs on at the last tempo
// and takes the phase up again when they come back. The tempo is danced at
// 80 .. 160 beats a minute: faster beats are danced at half time (a 172 BPM
// track at 86), slower ones at double time, and a level once chosen is held
// while the tempo stays within 5 % of that range.
//
// Mode changes take effect at the next frame, without a jump: to mode 0, the
// tempo estimate takes over from where the clock stands; between 1 and 2 the
// beats waiting from the old source are dropped and the lock runs on at its
// tempo until the new source's beats take over; from 0, the clock runs as in
// mode 0 until the source has given its first two beats. A new start of a
// module (Init) starts the lock afresh in the mode set; the mode and the
// accent last as long as the library is loaded.
//
// Observations (submitBeat) are times on the plug-in's clock: the scale of
// the clockMs hook (the plug-in's elapsed milliseconds when no hook is set),
// the instant the listener hears the beat. They are accepted from up to
// 1000 ms in the past to 5000 ms in the future of the clock's reading at the
// call: hosts that analyse the whole file first hand beats in ahead of time,
// as they go, within that window. Accepted beats must come in time order,
// each at least 200 ms after the previous one; up to 64 may wait for their
// time. Anything else (not a number, out of order, too close, too far in the
// past or future, beyond the 64) is ignored, as are beats that fit no steady
// tempo; beats handed in while mode 1 is not set are ignored too. Both calls
// are made on the host's thread (the one that calls Init/Render/Quit), at any
// time, also before Init.
struct QxLinuxExtension {
    int32_t version;  // 4 (members after toggleFullscreen are version 2, after submitBeat version 3, after setWindowTitle version 4)

    // Hooks for the clock, time of day and seed; null restores the defaults.
    void (*setHostHooks)(const QxHostHooks* hooks);
    // Geometry of the next window: position and client size (takes effect at
    // the next Init; the requested client size is set too).
    void (*setWindowGeometry)(int32_t left, int32_t top, int32_t width, int32_t height);
    // When set, every Render reads the finished frame (width x height RGBA,
    // top row first) into the buffer before swapping. Null turns it off.
    void (*setCaptureBuffer)(unsigned char* rgba, int32_t width, int32_t height);
    // Per-frame state for tracing; returns 0 when no scene runs.
    int32_t (*getFrameState)(QxFrameState* out);
    // The SDL event type of forwarded keys (see above).
    uint32_t (*forwardedKeyEventType)(void);
    // Toggles fullscreen of the plug-in's window; returns 1 when fullscreen.
    int32_t (*toggleFullscreen)(void);
    // ---- version 2 ----
    void (*setBeatLock)(int32_t mode, float accent);  // 0 the specified clock alone, 1 locked to beats from submitBeat, 2 locked to the plug-in's own tracker
    void (*submitBeat)(double timeMs, float confidence);  // a beat heard at timeMs on the plug-in's clock (the clockMs hook's scale); confidence 0..1, negative when unknown
    // ---- version 3 ----
    // The title (UTF-8) of the plug-in's window, now and for the windows of
    // later starts; null or "" gives back the module's description. Titles
    // longer than 255 bytes are cut at a character boundary.
    void (*setWindowTitle)(const char* utf8);
    // ---- version 4 ----
    // 1 (the default): every Render draws, reads back (setCaptureBuffer) and
    // shows its frame. 0: every Render, and every frame of a move or
    // exposure, advances the scene exactly as a drawn frame does (clock,
    // dance, beat lock, hair, frame state) but draws, reads back and swaps
    // nothing. The frames drawn after any mix of the two are the same as
    // when every frame is drawn, so a host can draw one run's frames in
    // several processes, each running every frame and drawing a share of
    // them. Lasts as long as the library is loaded (also across Init/Quit).
    void (*setFrameDrawing)(int32_t draws);
};

typedef const QxLinuxExtension* (*GetLinuxExtensionFn)(void);

// Exported by vis_Quavertix.so as "quavertixLinuxExtension".
const QxLinuxExtension* quavertixLinuxExtension(void);

}  // extern "C"
