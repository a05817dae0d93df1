/*
 * Defines the shared globals and their start values; eyeOffsets matters early, since Keyframe's
 * constructor copies it.
 */
#include "scene/shared_globals.h"

namespace qx {

int32_t levelOfDetail = 3;
SceneContext* currentScene = nullptr;
int32_t reflectionPass = 0;
float partLitColour[3] = {0, 0, 0};
float partShadowColour[3] = {0, 0, 0};
Vector3 lightDirection = {0.0f, 0.0f, 1.0f};
float morphWeights[15] = {};
float eyeOffsets[4] = {0.01f, 0.51f, 0.01f, 0.51f};

}  // namespace qx
