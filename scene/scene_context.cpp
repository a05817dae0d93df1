#include "scene/scene_context.h"

#include "assets/embedded.h"
#include "scene/stage.h"

namespace qx {

// The members are value-initialised where they are declared, which gives
// every field its zero before the constructor body runs.
SceneContext::SceneContext() {
    tempoBin = 8.0f;
    for (int32_t& c : frameClocks) c = 0;
    const float* preset0 = assets::cameraPresets();
    for (int s = 0; s < cameraSlotCount; ++s) {
        for (int c = 0; c < 3; ++c) cameraRing[s][c] = preset0[c];
        cameraWeights[s] = 0.2f;
    }
    // The reflection is seen through the stage's opening.
    mesh.floorOpening = stageFloorOpening();
}

SceneContext::~SceneContext() {
    delete[] characterText[0].text;
    delete[] characterText[1].text;
    delete[] ribbonText.text;
    // Texture objects belong to the rendering context, which is gone by now;
    // only the array of their names is released here.
    delete[] textureNames;
}

}  // namespace qx
