#include "host/frame_capture.h"

#include <algorithm>
#include <cstring>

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
    // GL reads bottom row first; the host gets the top row first. Rows are
    // swapped through a small buffer in blocks (a byte-wise swap costs twice
    // the read-back itself).
    const size_t rowBytes = static_cast<size_t>(captureWidth) * 4;
    unsigned char block[4096];
    for (int32_t top = 0, bottom = captureHeight - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = captureBuffer + top * rowBytes;
        unsigned char* b = captureBuffer + bottom * rowBytes;
        for (size_t done = 0; done < rowBytes; done += sizeof block) {
            const size_t n = std::min(sizeof block, rowBytes - done);
            memcpy(block, a + done, n);
            memcpy(a + done, b + done, n);
            memcpy(b + done, block, n);
        }
    }
}

}  // namespace qx
