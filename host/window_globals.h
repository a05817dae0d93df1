// The window state that outlives one run of a module: the remembered
// geometry (within one loading of the library) and the handles of the
// running window. Written by openWindow, the module Inits and the window's
// message handling.
#pragma once

#include <cstdint>

namespace qx {

extern int32_t windowLeft;   // outer left edge, screen coordinates (10 at load)
extern int32_t windowTop;    // outer top edge (10 at load)
extern int32_t windowWidth;  // creation width: the last client width (450 at load)
extern int32_t windowHeight;
extern int32_t requestedClientWidth;  // target of the client correction (450 at load)
extern int32_t requestedClientHeight;

// The position and client size of the next window (the hosts' extensions):
// the creation size and the requested client size both.
void setNextWindowGeometry(int32_t left, int32_t top, int32_t width, int32_t height);

extern void* mainWindow;  // the visualization window; null when none is open
extern void* windowDC;    // its device context, from creation to destruction
extern void* glContext;   // its rendering context; null when creation failed

}  // namespace qx
