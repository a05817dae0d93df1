// The visualization window's message handling, shared by every platform: the
// platform adapters turn their native messages into these calls.
#pragma once

#include <cstdint>

#include "window/platform_window.h"

namespace qx {

// Creation: device context, pixel format, rendering context, scene start-up.
void onWindowCreate(platform::Handle window);
// Destruction: textures, rendering and device context, quit message.
void onWindowDestroy(platform::Handle window);
// The window moved: remember its outer position, then draw a frame.
void onWindowMove(platform::Handle window);
// The remembering part of a move (kept as it was while minimised).
void rememberWindowPosition(platform::Handle window);
// One frame with energy 0, shown.
void onWindowPaint(platform::Handle window);
// The client area has a new size (ignored while there is no context).
void onWindowSize(platform::Handle window, int32_t width, int32_t height);
// A key went down or up. Returns true when the platform's default processing
// is to follow (Escape pressed).
bool onWindowKey(platform::Handle window, const platform::KeyMessage& key);

// Viewport, projection, base view and the start camera and light for a
// client area of width x height; the rendering context must be current.
void resizeViewport(int32_t width, int32_t height);

}  // namespace qx
