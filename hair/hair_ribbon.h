// One hair ribbon: a strip of 24 equal segments that leaves its root edge
// towards a tip anchor and bends further downwards at every node. Its shape
// is recomputed from the three anchors alone; nothing carries over between
// frames.
#pragma once

#include <cstdint>

#include "math/matrix4.h"

namespace qx {

class HairRibbon {
public:
    static constexpr int32_t nodesPerRibbon = 25;

    // Draws the strip's texture offset and gives the ribbon a placeholder
    // shape until loading sets its real anchors.
    HairRibbon();
    ~HairRibbon();
    HairRibbon(const HairRibbon&) = delete;
    HairRibbon& operator=(const HairRibbon&) = delete;

    // The anchors in model space; only x, y, z are read. Rebuilds the shape.
    void setAnchors(const Vector4& left, const Vector4& right, const Vector4& tipPoint);
    // Moves the rest anchors by m and rebuilds the shape from them.
    void followMatrix(const Matrix4& m);
    void rebuild();
    // One batch of lit, textured triangles: 144 vertices, each node's two
    // edge points sent once and indexed.
    void draw() const;
    // The same batch written out for a larger one: the nodes' vertices as
    // draw sends them (u, v, nx, ny, nz, x, y, z each) at `out`, and the
    // batch's indices, numbered from `first`, at `indices`. Returns the
    // number of vertices written (2 per node; 0 for a ribbon draw would skip).
    int32_t writeBatch(float* out, uint32_t* indices, uint32_t first) const;
    static constexpr int32_t batchVertices = 2 * nodesPerRibbon;
    static constexpr int32_t batchIndices = 6 * (nodesPerRibbon - 1);

    Vector4& left(int32_t node) { return edgePoints[2 * node]; }
    Vector4& right(int32_t node) { return edgePoints[2 * node + 1]; }
    const Vector4& left(int32_t node) const { return edgePoints[2 * node]; }
    const Vector4& right(int32_t node) const { return edgePoints[2 * node + 1]; }

    int32_t nodeCount;
    Vector4 restLeft, restRight, restTip;  // w = 1
    Vector4 tip;                           // restTip as currently moved
    Vector4* edgePoints;                   // per node: left, then right
    float* texCoords;                      // per node: uLeft, v, uRight, v
    Vector4* pull;
    Vector4* directions;  // direction of the segment leaving each node, w = 0
    Vector4* segmentNormals;
    Vector4* nodeNormals;
    float* drawnVertices;  // per node: left, then right, as u, v, nx, ny, nz, x, y, z
    float segmentLength;

private:
    int32_t drawnNodes() const;  // nodeCount, at most nodesPerRibbon
    void writeNodes(float* out, int32_t nodes) const;
};

}  // namespace qx
