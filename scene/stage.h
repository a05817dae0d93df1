// The small stage: a dark blue frame round an opening in the floor, its
// rims, and the black shaft below it through which the reflection is seen.
#pragma once

#include "mesh/draw_plan.h"

namespace qx {

// The stage is turned by this angle (degrees) about the vertical axis
// against the dancer.
constexpr float stageTurn = -45.0f;

// The opening in the floor and the shaft below it as the panels draw them,
// turned with the stage, in the dancer's coordinates; the eye is not set.
FloorView stageFloorOpening();

// One flat rectangle from corner (x0, y0, z0) with extents (dx, dy, dz), one
// of them 0 (the rectangle's normal axis), shaded by its orientation against
// lightDirection. A rectangle with no zero extent draws nothing.
void drawPanel(float red, float green, float blue, float x0, float y0, float z0, float dx, float dy, float dz);

// The twelve panels in stage coordinates, in drawing order.
void drawStagePanels();

}  // namespace qx
