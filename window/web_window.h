// What the web build adds to the platform services of platform_window.h: the
// canvas that is the window, and fullscreen switching.
#pragma once

#include <cstdint>

#include "window/platform_window.h"

namespace qx::platform {

// The CSS selector of the page's canvas for the next window ("#quavertix"
// until set). False (and no change) when it is null or longer than 127 bytes.
bool setWindowElement(const char* cssSelector);

// Asks the browser to show the window's canvas fullscreen, or to leave
// fullscreen; returns 1 when fullscreen was asked for. The browser grants it
// only while it handles a key press or click. A null window stays as it is.
int32_t toggleFullscreen(Handle window);

}  // namespace qx::platform
