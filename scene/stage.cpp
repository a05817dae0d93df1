/*
 * Draws the stage from a table of twelve coloured rectangles and reports the measurements of the
 * opening and shaft they form. drawStagePanels hands the table's rows in order to drawPanel, which
 * shades each by the shared lightDirection and sends it to OpenGL in immediate mode, so a
 * rendering context must be current. stageFloorOpening takes its sizes from separate constants,
 * which compile-time checks tie to the table.
 */
#include "scene/stage.h"

#include <cmath>

#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {

namespace {

// Colour, corner and extents, in the order of drawPanel's parameters.
struct Panel {
    float r, g, b, x0, y0, z0, dx, dy, dz;
};

// Frame (floor plane), rims hanging 0.1 below its outer edge, shaft walls.
constexpr Panel stagePanels[12] = {
    {0, 0, 0.4f, -1, 0, -1, 0.1f, 0, 2},
    {0, 0, 0.4f, -1, 0, -1, 2, 0, 0.1f},
    {0, 0, 0.4f, -1, 0, 0.9f, 2, 0, 0.1f},
    {0, 0, 0.4f, 0.9f, 0, -1, 0.1f, 0, 2},
    {0, 0, 0.4f, -1, -0.1f, -1, 0, 0.1f, 2},
    {0, 0, 0.4f, 1, -0.1f, -1, 0, 0.1f, 2},
    {0, 0, 0.4f, -1, -0.1f, -1, 2, 0.1f, 0},
    {0, 0, 0.4f, -1, -0.1f, 1, 2, 0.1f, 0},
    {0, 0, 0, -0.99f, -5, -0.99f, 0, 5, 1.98f},
    {0, 0, 0, 0.99f, -5, -0.99f, 0, 5, 1.98f},
    {0, 0, 0, -0.99f, -5, -0.99f, 1.98f, 5, 0},
    {0, 0, 0, -0.99f, -5, 0.99f, 1.98f, 5, 0},
};

// The opening the frame leaves, the shaft's walls and its depth.
constexpr float openingHalfWidth = 0.9f;
constexpr float shaftHalfWidth = 0.99f;
constexpr float shaftDepth = 5.0f;
// The comparisons are exact, so changing a panel edge or its constant alone stops the build.
static_assert(stagePanels[0].x0 + stagePanels[0].dx == -openingHalfWidth && stagePanels[3].x0 == openingHalfWidth &&
                  stagePanels[1].z0 + stagePanels[1].dz == -openingHalfWidth && stagePanels[2].z0 == openingHalfWidth,
              "the frame's inner edges");
static_assert(stagePanels[8].x0 == -shaftHalfWidth && stagePanels[9].x0 == shaftHalfWidth &&
                  stagePanels[10].z0 == -shaftHalfWidth && stagePanels[11].z0 == shaftHalfWidth &&
                  stagePanels[8].dz == 2 * shaftHalfWidth && stagePanels[10].dx == 2 * shaftHalfWidth,
              "the shaft's walls");
static_assert(stagePanels[8].y0 == -shaftDepth && stagePanels[8].y0 + stagePanels[8].dy == 0, "the shaft's depth");

}  // namespace

FloorView stageFloorOpening() {
    FloorView floor;
    // std::cos and std::sin take radians: -45 degrees gives a cosine of about 0.707 and a sine of
    // about -0.707.
    const double turn = stageTurn * 3.14159265358979323846 / 180.0;
    floor.cosTurn = static_cast<float>(std::cos(turn));
    floor.sinTurn = static_cast<float>(std::sin(turn));
    floor.openingHalfWidth = openingHalfWidth;
    floor.shaftHalfWidth = shaftHalfWidth;
    floor.shaftDepth = shaftDepth;
    return floor;
}

void drawPanel(float r, float g, float b, float x0, float y0, float z0, float dx, float dy, float dz) {
    const Vector3 light = lightDirection;
    // Horizontal panels are lit only from above; vertical ones from either side.
    float f;
    if (dy == 0) {
        // A light.y of 0.5 gives 0.75; at 0 both branches meet at 0.5, so the shade doesn't jump.
        f = light.y > 0 ? (1 + light.y) / 2 : 0.5f;
    } else if (dx == 0) {
        f = (1 + std::fabs(light.x)) / 2;
    } else if (dz == 0) {
        f = (1 + std::fabs(light.z)) / 2;
    } else {
        // Reached only with no zero extent, when none of the quads below is drawn.
        f = 1;
    }
    // The shaft's zero colours stay black whatever the factor; the frame's blue of 0.4 at factor
    // 0.75 becomes 0.3.
    r = r * f;
    g = g * f;
    b = b * f;
    if (r > 1) r = 1;
    if (g > 1) g = 1;
    if (b > 1) b = 1;
    const float x1 = x0 + dx, y1 = y0 + dy, z1 = z0 + dz;

    // One quadrilateral per zero extent, corners in the order listed.
    auto quad = [&](const float (&corners)[4][3]) {
        gl::begin(gl::QUADS);
        for (const auto& c : corners) {
            gl::color3f(r, g, b);
            gl::vertex3f(c[0], c[1], c[2]);
        }
        gl::end();
    };
    // The corner order sets the winding, and so which side is dropped while the face culling
    // enabled in startScene is on.
    if (dy == 0) quad({{x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}});
    if (dx == 0) quad({{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}});
    if (dz == 0) quad({{x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}});
}

void drawStagePanels() {
    for (const Panel& p : stagePanels) drawPanel(p.r, p.g, p.b, p.x0, p.y0, p.z0, p.dx, p.dy, p.dz);
}

}  // namespace qx
