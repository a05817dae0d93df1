/*
 * Drives currentScene through one frame and ends it. Texture deletion has to precede releaseScene,
 * because the destructor frees only the array of names, not the texture objects.
 */
#include "scene/scene.h"

#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {

namespace {
bool drawsFrames = true;
}  // namespace

void setFrameDrawing(bool draws) { drawsFrames = draws; }
bool framesDrawn() { return drawsFrames; }

void renderFrame(float energy, const unsigned char* spectrum) {
    SceneContext* scene = currentScene;
    if (!scene) return;
    scene->frameSpectrum = spectrum;
    scene->advanceFrame(energy);
    // The spectrum is borrowed for advanceFrame alone, so the scene keeps no pointer to bytes the
    // caller may free.
    scene->frameSpectrum = nullptr;
    if (!drawsFrames) {
        // What the drawing changes besides the picture: the hair follows the head.
        scene->mesh.moveHair();
        return;
    }
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    scene->drawScene();
    gl::flush();
}

void deleteSceneTextures() {
    if (currentScene) currentScene->deleteTextures();
}

void releaseScene() {
    delete currentScene;
    currentScene = nullptr;
}

}  // namespace qx
