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

}  // namespace qx
