#include "scene/scene.h"

#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {

// First cut: the scene clears to black until the dancer's start-up lands.
void startScene() {
    gl::clearColor(0, 0, 0, 1);
    gl::enable(gl::DEPTH_TEST);
    gl::cullFace(gl::FRONT);
    gl::enable(gl::CULL_FACE);
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
}

void renderFrame(float) {
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    gl::flush();
}

void deleteSceneTextures() {}

void releaseScene() {}

}  // namespace qx
