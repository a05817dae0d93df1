// What the Linux build adds to the platform services of platform_window.h:
// the SDL event type of forwarded keys and fullscreen switching.
#pragma once

#include <cstdint>

#include "window/platform_window.h"

namespace qx::platform {

// Registered with SDL on first use; the same value for the whole loading.
uint32_t forwardedKeyEventType();

// The host's title for the window, now and for later windows (kept for
// the library's loading); null or "" gives back the module's description.
void setHostTitle(Handle window, const char* utf8);

// Switches the window between fullscreen (desktop size) and windowed;
// returns 1 when it is fullscreen now. A null window stays as it is (0).
int32_t toggleFullscreen(Handle window);

}  // namespace qx::platform
