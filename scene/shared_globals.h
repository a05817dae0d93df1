// The few globals the design shares between subsystems, declared together.
// This is the one scene header that the lower layers (skeleton, mesh, hair,
// direction) include; it holds plain data only.
#pragma once

#include <cstdint>

#include "math/vector.h"

namespace qx {

class SceneContext;

// 1..5, set by the host module's Init; read by start-up, frame driver and
// texture upload. Starts at 3 (Normal).
extern int32_t levelOfDetail;

// The scene built by the latest start-up; null before the first one.
extern SceneContext* currentScene;

// Set by the render passes, read by the mesh drawing: 1 while a mirrored copy
// below the floor is drawn; the colour pair of the part being drawn.
extern int32_t reflectionPass;
extern float partLitColour[3];
extern float partShadowColour[3];

// Unit vector towards the light, set with the light by the camera; (0, 0, 1)
// until the first resize.
extern Vector3 lightDirection;

// Published by the pose every frame: the 15 morph-target weights, and the eye
// texture offsets (u, v of the first eye, then of the second), which start at
// (0.01, 0.51, 0.01, 0.51). Both are constant-initialised, so they hold their
// start values before any constructor of a global object runs.
extern float morphWeights[15];
extern float eyeOffsets[4];

}  // namespace qx
