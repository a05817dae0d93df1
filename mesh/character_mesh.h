// The dancer's body: the parsed root triangles and their subdivision trees,
// the named groups that select parts, the vertex store and the hair.
#pragma once

#include <cstdint>
#include <vector>

#include "math/matrix4.h"
#include "mesh/draw_plan.h"
#include "mesh/frame_plan.h"
#include "mesh/subdiv_triangle.h"
#include "mesh/vertex_store.h"

namespace qx {

class RibbonSet;

// Which diagonal splits a quad with corners p1..p4 (their x and y are read):
// 1 for the diagonal from corner 1 to corner 3, 0 for the one from corner 2 to
// corner 4. farthestCorner, when given, receives the corner (1..4) farthest
// from x = 0, whose side decides.
int32_t quadDiagonal(const float* p1, const float* p2, const float* p3, const float* p4, int32_t* farthestCorner);

// Whether a group of this name is a closed surface, drawn one-sided: the
// body, the hands and the legs.
bool closedSurfaceGroup(const char* name);

class CharacterMesh {
public:
    static constexpr int32_t faceCapacity = 2000;
    static constexpr int32_t groupCapacity = 20;
    static constexpr int32_t groupNameSize = 50;  // including the zero byte
    static constexpr int32_t recordSize = 40;     // one text record

    CharacterMesh();
    ~CharacterMesh();
    CharacterMesh(const CharacterMesh&) = delete;
    CharacterMesh& operator=(const CharacterMesh&) = delete;

    SubdivTriangle* faces;  // owned, faceCapacity root triangles
    int32_t faceCount = 0;
    int32_t groupCount = 0;
    int32_t groupBounds[groupCapacity + 1] = {};
    char groupNames[groupCapacity][groupNameSize] = {};
    int32_t vertexOffset = 0;
    VertexStore vertexStore;
    RibbonSet* ribbonSet;  // owned

    FramePlan framePlan;   // the per-frame passes, compiled by each subdivision pass
    DrawPlan drawPlan;     // the parts' index lists, compiled by each subdivision pass
    // Draw by walking the trees instead (the reference the lists must match;
    // never on a frame's path).
    bool drawByTreeWalk = false;
    // The parts that are closed surfaces, whose openings lie inside other
    // parts, are drawn one-sided: the triangles turned away from the eye
    // are left out where the triangles facing it hide them with room to
    // spare (DrawPlan::keepFacing), so the picture stays the same and the
    // graphics library sets up about half of them. Off (or under a recorder
    // that does not forward, which knows no eye point), every part is drawn
    // two-sided. The tree walk always draws two-sided.
    bool cullClosedSurfaces = true;
    // Per group (bit i), whether it is drawn one-sided; set from the group
    // names by each parse of a group line (closedSurfaceGroup).
    uint32_t oneSidedGroups = 0;
    static_assert(groupCapacity <= 32, "a bit of oneSidedGroups for every group");
    // The tree walk's vertices of one group: room for every leaf of
    // twice-refined trees (16 per root triangle), 3 vertices of 8 floats
    // each, allocated on its first use.
    static constexpr int32_t drawBufferVertices = faceCapacity * 16 * 3;
    float* drawBuffer = nullptr;

    // The opening in the stage's floor and the shaft below it (a FloorView
    // whose eye is set each frame), given by whoever draws the stage; with
    // no opening (width 0, the default) the reflection is drawn whole. With
    // one, the reflection leaves out the triangles hidden below the floor
    // outside the opening's view (DrawPlan::keepSeenThroughOpening), which
    // the stage paints over: the picture stays the same. Off, or where no
    // eye point is known, the reflection is drawn whole.
    FloorView floorOpening;
    bool leaveOutHiddenReflection = true;

    // The floor mirror sees the skirt from below, up its inside (the
    // lining), which the light in front of and above the dancer reaches only
    // through the skirt: the reflection draws that inside in the skirt's
    // shadow colour. Off, every reflected vertex keeps its own shading, as the
    // direct pass draws it (where the lit lining shows in kicks).
    bool reflectionShadowsSkirtInside = true;
    // The skirt is thin white cloth: on its side turned from the light it
    // keeps the value at the terminator (a dark grey) instead of falling
    // towards its black shadow colour, so a fold or a contour turned from the
    // light never shows as black specks in the white. Off, the skirt shades
    // like every other part.
    bool skirtNeverFallsToBlack = true;
    // Per slot, 1 for a vertex of the skirt's inside: its normal faces the
    // body's vertical axis in the start-up shape. Marked by each subdivision
    // pass (empty before the first: nothing is inside).
    std::vector<uint8_t> skirtInside;

    // Parsing an unscrambled block of 40-byte text records.
    int32_t parseMeshBlock(const char* block, int32_t recordCount, int32_t firstIndex);
    void parseMeshLine(const char* text);
    int32_t chooseQuadDiagonal(const float* p1, const float* p2, const float* p3, const float* p4);
    void markMorphGroups();

    // Subdivision (start-up) and re-smoothing (every frame).
    void subdivideMesh(int32_t selector);
    void refineVertices(int32_t depth);
    void buildAdjacency();
    void markBoundaries();
    void assignGroupLetters();
    void updateNormals();
    void markSkirtInside();

    // Morph targets and skinning.
    // Copies one block of 45 floats per marked index-map entry; refuses to
    // read past floatCount.
    void loadMorphVectors(const float* table, int32_t floatCount);
    void morphVertices();
    void skinVertices();

    // Texture coordinates (start-up) and drawing.
    void generateTexCoords(const Matrix4& m, const char* name);
    void drawGroups(const char* name, int32_t mode);
    void drawGroupsByTreeWalk(const char* name, int32_t mode);
    // The changes to the shading of a group with this first letter.
    ClothShading clothShading(char letter, bool reflected) const;
    void drawHair();
    // The hair's part of drawHair without the drawing: it follows the head.
    void moveHair();

    // The root triangles of group i: first and one past the last. The last
    // group's end is only known once its block has been read.
    int32_t groupBegin(int32_t i) const { return groupBounds[i]; }
    int32_t groupEnd(int32_t i) const { return groupBounds[i + 1]; }

private:
    void addRootTriangle(MeshVertex* a, MeshVertex* b, MeshVertex* c);
    void refineGroupsStartingWith(const char* letters);
};

}  // namespace qx
