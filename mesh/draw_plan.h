// The index lists through which the named parts are drawn. Per group and per
// pass (direct: every leaf; reflection: the walk stops at level 1) the
// triangles the trees' walk emits, in walk order with their corners in
// emission order, over a list of the slots the group uses. Compiled once per
// mesh topology; a frame gathers each used vertex's values once into an
// interleaved array and draws the list with glDrawElements, so a vertex
// shared by several triangles is computed, sent and transformed once. The
// triangles, their corner order and every vertex's values are exactly those
// of walking the trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

class CharacterMesh;
class VertexStore;

// The drawing modes of a triangle: 0 untextured, 254 and 255 the second and
// the first eye, anything else textured.
constexpr int32_t secondEyeMode = 254;
constexpr int32_t firstEyeMode = 255;

// Writes one drawn vertex, (u, v,) r, g, b, x, y, z, from its shading value,
// texture coordinate and position, with the part colours and eye offsets of
// the moment; returns the end of what it wrote (6 floats in mode 0, 8
// otherwise). In the reflection the colour fades with height and y is
// mirrored.
float* writeDrawnVertex(float* out, int32_t mode, bool reflected, float shade, const float* texCoord,
                        const float* position);

// How a group's shading values are changed as it is drawn (the skirt's).
struct ClothShading {
    bool insideInShadow = false;  // the skirt's inside (CharacterMesh::skirtInside) at 0: the shadow colour
    float leastShade = -1.0f;     // no value below this one (the curve's lowest is -0.46)
};

// The opening in the floor through which the floor mirror's reflection is
// seen, and the eye above it. The stage is a square frame round the opening
// over a black shaft with walls all round; everything the reflection draws
// below the floor outside the opening's view is hidden behind the frame or a
// wall, which are opaque and drawn in front of it.
struct FloorView {
    float eye[3] = {0, 0, 0};  // the eye point, in the coordinates of the vertex store (not mirrored)
    // The stage's turn about the vertical axis: a point (x, y, z) of the
    // vertex store is (c x - s z, y, s x + c z) in the stage's coordinates.
    float cosTurn = 1.0f, sinTurn = 0.0f;
    float openingHalfWidth = 0.0f;  // the opening at y = 0: |x|, |z| below this
    float shaftHalfWidth = 0.0f;    // the shaft's walls, from y = 0 down
    float shaftDepth = 0.0f;
};

class DrawPlan {
public:
    // Start-up only: allocates.
    void compile(const CharacterMesh& mesh);
    void clear();
    // Whether the plan still describes the mesh (nothing added since).
    bool matches(const CharacterMesh& mesh) const;

    // Draws group i of the mesh as one triangle list; mode as drawGroups
    // passes it (eye groups use their own per triangle). With an eye (the
    // eye point in the coordinates of the vertex store; in the reflection,
    // mirrored as the vertices are) the group is a closed surface drawn
    // one-sided: see keepFacing.
    // In the reflection, with a floor view, the triangles hidden below the
    // floor are left out too (see keepSeenThroughOpening).
    void drawGroup(const VertexStore& store, int32_t group, int32_t mode, bool reflected,
                   const ClothShading& cloth = ClothShading(), const float* eye = nullptr,
                   const FloorView* floor = nullptr);

private:
    struct TriangleList {
        bool eyes = false;                // an eye group: modes per vertex
        std::vector<int32_t> slots;       // per listed vertex, its slot
        std::vector<uint8_t> secondEye;   // eye groups: per listed vertex
        std::vector<uint8_t> inside;      // skirt groups: per listed vertex, the skirt's inside
        std::vector<uint32_t> indices;    // corner1, corner0, corner2 per triangle
    };

    std::vector<TriangleList> lists;      // per group: direct, then reflection
    std::vector<float> vertexData;        // the gathered vertices, 8 floats each at most
    // Of a closed surface's triangles, leaves out those turned away from the
    // eye that no triangle facing it shares a corner with. A closed surface
    // hides its far side behind its near side; the two meet only at the
    // contours, where the depth test can tie and the triangle drawn first
    // keeps the pixel, so the turned-away triangles beside a facing one stay
    // (leaving those out too changes a few pixels a frame), and so does any
    // triangle within about 3 degrees of edge-on, which the graphics
    // library's rounding might see either way. The kept triangles stay in
    // their order. Reads and writes the frame's index list in place;
    // returns its new length.
    size_t keepFacing(const float* position, const std::vector<int32_t>& slots, const float* eye, uint32_t* indices,
                      size_t indexCount);

    // Of the reflection's triangles, leaves out those that lie wholly inside
    // the shaft, below the floor, where no line of sight from the eye through
    // the opening reaches them: seen from the eye, every point of such a
    // triangle lies behind the frame or a wall, by a clear margin in depth
    // and on the screen, so the stage drawn over it paints every one of its
    // pixels. Per listed vertex: the sides of the opening beyond which its
    // line of sight meets the floor; a triangle whose three corners all lie
    // beyond the same side is hidden. The kept triangles stay in their
    // order. Reads and writes the frame's index list in place; returns its
    // new length.
    size_t keepSeenThroughOpening(const float* position, const std::vector<int32_t>& slots, const FloorView& floor,
                                  uint32_t* indices, size_t indexCount);

    std::vector<uint32_t> keptIndices;    // the triangles of this frame (reflection, one-sided drawing)
    std::vector<uint8_t> turnedAway;      // per kept triangle: turned away from the eye
    std::vector<uint8_t> besideFacing;    // per listed vertex: a corner of a triangle facing the eye
    std::vector<uint8_t> beyondOpening;   // per listed vertex: the opening's sides its line of sight passes beyond
    int32_t vertexCount = -1;
    int32_t faceCount = -1;
    int32_t groupCount = -1;
};

}  // namespace qx
