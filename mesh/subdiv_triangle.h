// One triangle of a subdivision tree: a root triangle of the parsed mesh or a
// child created by refining its parent through three edge midpoints.
#pragma once

#include <cstdint>

#include "math/vector.h"

namespace qx {

class MeshVertex;
class VertexStore;

class SubdivTriangle {
public:
    SubdivTriangle() = default;
    ~SubdivTriangle();  // destroys the children
    SubdivTriangle(const SubdivTriangle&) = delete;
    SubdivTriangle& operator=(const SubdivTriangle&) = delete;

    MeshVertex* corner0 = nullptr;
    MeshVertex* corner1 = nullptr;
    MeshVertex* corner2 = nullptr;
    MeshVertex* mid20 = nullptr;
    MeshVertex* mid01 = nullptr;
    MeshVertex* mid12 = nullptr;
    // Cached `position` references of corner1, corner2 and corner0.
    const float* position1 = nullptr;
    const float* position2 = nullptr;
    const float* position0 = nullptr;
    VertexStore* store = nullptr;
    Vector3 faceNormal;  // unnormalised, leaves only (per frame: see FramePlan)
    int32_t level = 0;
    int32_t isLeaf = 1;
    SubdivTriangle* child1 = nullptr;       // (mid01, corner1, mid12)
    SubdivTriangle* child0 = nullptr;       // (corner0, mid01, mid20)
    SubdivTriangle* childCentre = nullptr;  // (mid01, mid12, mid20)
    SubdivTriangle* child2 = nullptr;       // (mid20, mid12, corner2)

    void setCorners(MeshVertex* first, MeshVertex* second, MeshVertex* third);

    // Tree walks, each visiting child1, child0, child2, childCentre in turn.
    void refine();
    void registerAdjacency();
    void markBoundaryEdges();  // root triangles only
    void computeFaceNormals();
    void setTreeLetter(char letter);
    void drawTriangles(int32_t mode) const;

private:
    void emitTriangle(int32_t mode) const;
};

}  // namespace qx
