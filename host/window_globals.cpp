/*
 * Holds the window's geometry and handles, shared by the module callbacks and the hosts'
 * extensions.
 */
#include "host/window_globals.h"

namespace qx {

int32_t windowLeft = 10;
int32_t windowTop = 10;
int32_t windowWidth = 450;
int32_t windowHeight = 450;
int32_t requestedClientWidth = 450;
int32_t requestedClientHeight = 450;

void* mainWindow = nullptr;
void* windowDC = nullptr;
void* glContext = nullptr;

// Changes no open window; openWindow reads these values at the next start.
void setNextWindowGeometry(int32_t left, int32_t top, int32_t width, int32_t height) {
    windowLeft = left;
    windowTop = top;
    windowWidth = requestedClientWidth = width;
    windowHeight = requestedClientHeight = height;
}

}  // namespace qx
