// Optional read-back of every finished frame into a buffer of the host's
// (Linux hosts: offline rendering and tests). Off unless a buffer is set.
#pragma once

#include <cstdint>

namespace qx {

// width x height RGBA, top row first; a null buffer turns the capture off.
void setCaptureBuffer(unsigned char* rgba, int32_t width, int32_t height);

// Reads the back buffer into the capture buffer, if one is set. Called after
// the frame is drawn and before the buffers are swapped.
void captureFrame();

}  // namespace qx
