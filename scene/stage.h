// The small stage: a dark blue frame round an opening in the floor, its
// rims, and the black shaft below it through which the reflection is seen.
#pragma once

namespace qx {

// One flat rectangle from corner (x0, y0, z0) with extents (dx, dy, dz), one
// of them 0 (the rectangle's normal axis), shaded by its orientation against
// lightDirection. A rectangle with no zero extent draws nothing.
void drawPanel(float red, float green, float blue, float x0, float y0, float z0, float dx, float dy, float dz);

// The twelve panels in stage coordinates, in drawing order.
void drawStagePanels();

}  // namespace qx
