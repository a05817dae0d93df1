#include "scene/scene_context.h"
#include "window/gl_api.h"
#include "window/vis_window.h"

namespace qx {

void resizeViewport(int32_t width, int32_t height) {
    gl::viewport(0, 0, width, height);

    // A zero-sized client area (a minimised window) has no aspect ratio: the
    // projection of the last real size is kept.
    if (width > 0 && height > 0) {
        gl::matrixMode(gl::PROJECTION);
        gl::loadIdentity();
        const float r = static_cast<float>(height) / static_cast<float>(width);
        gl::frustum(-1.0 / r, 1.0 / r, -1.0, 1.0, 5.0, 100.0);
    }

    // The base view is the bottom entry of the modelview stack; the camera
    // works on a copy pushed above it.
    gl::matrixMode(gl::MODELVIEW);
    for (int depth = gl::getInteger(gl::MODELVIEW_STACK_DEPTH); depth > 1; --depth) gl::popMatrix();
    gl::loadIdentity();
    gl::translatef(0, 0, -9);
    gl::scalef(-1, 1, 1);  // mirrors the whole scene left to right
    gl::scalef(2, 2, 2);
    gl::rotatef(180, 0, 1, 0);
    gl::pushMatrix();

    // Places light 0 and sets lightDirection; the camera it leaves on the
    // stack is replaced by the next frame's camera update.
    SceneContext::applyCameraAndLight(-11, 180, 74, 0, -6);
}

}  // namespace qx
