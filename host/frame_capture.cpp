#include "host/frame_capture.h"

#include <algorithm>

#include "window/gl_api.h"

namespace qx {

namespace {

unsigned char* captureBuffer = nullptr;
int32_t captureWidth = 0;
int32_t captureHeight = 0;

}  // namespace

void setCaptureBuffer(unsigned char* rgba, int32_t width, int32_t height) {
    const bool usable = rgba != nullptr && width > 0 && height > 0;
    captureBuffer = usable ? rgba : nullptr;
    captureWidth = usable ? width : 0;
    captureHeight = usable ? height : 0;
}

void captureFrame() {
    if (captureBuffer == nullptr) return;
    gl::readPixels(0, 0, captureWidth, captureHeight, captureBuffer);
    // GL reads bottom row first; the host gets the top row first.
    const int32_t rowBytes = captureWidth * 4;
    for (int32_t top = 0, bottom = captureHeight - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = captureBuffer + top * rowBytes;
        std::swap_ranges(a, a + rowBytes, captureBuffer + bottom * rowBytes);
    }
}

}  // namespace qx
