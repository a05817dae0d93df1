#include "scene/scene.h"

#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {

void renderFrame(float energy, const unsigned char* spectrum) {
    SceneContext* scene = currentScene;
    if (!scene) return;
    scene->frameSpectrum = spectrum;
    scene->advanceFrame(energy);
    scene->frameSpectrum = nullptr;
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
