// Owner of every vertex of the character mesh: the records in creation
// (ascending level) order, the index map through which face lines address
// vertices, and the flat per-slot arrays that the per-frame passes walk.
#pragma once

#include <cstdint>

#include "mesh/mesh_vertex.h"

namespace qx {

class VertexStore {
public:
    static constexpr int32_t defaultCapacity = 200000;

    // All arrays are allocated zero-filled here and never grow.
    explicit VertexStore(int32_t capacity = defaultCapacity);
    ~VertexStore();
    VertexStore(const VertexStore&) = delete;
    VertexStore& operator=(const VertexStore&) = delete;

    int32_t meshVertexCount = 0;
    MeshVertex** meshVertices;  // owned records; meshVertices[s] owns slot s
    MeshVertex** indexMap;
    float* deltaArray;     // 4 per slot
    float* positionArray;  // 4 per slot
    float* normalArray;    // 3 per slot
    float* restArray;      // 4 per slot
    float* texCoordArray;  // 2 per slot
    float* shadeArray;     // 1 per slot
    int32_t indexMapCount = 0;
    int32_t capacity;

    // Null when every slot is in use (after "vertex qty exceeded").
    MeshVertex* addVertex();
    // A vertex line: an exact duplicate of an earlier position yields the
    // earlier vertex (and a placeholder keeps both counts equal). Null, with
    // nothing added, when the store is full.
    MeshVertex* addLoadedVertex(float x, float y, float z);
    // Null for an index outside the map.
    MeshVertex* indexedVertex(int32_t i) const;
    // The midpoint recorded in the lower-slot end's table of this level, or
    // null when there is none.
    MeshVertex* findMidpoint(MeshVertex* a, MeshVertex* b, int32_t level) const;
    MeshVertex* findOrCreateMidpoint(MeshVertex* a, MeshVertex* b, int32_t level);

    // One Loop smoothing step, then applying it (levels up to `level`, or all).
    void computeDeltas(int32_t level);
    void applyDeltas(int32_t level);
    void applyDeltasBelow(int32_t endSlot);  // x, y, z of slots 0 .. endSlot - 1
    void applyAllDeltas();
    void updateShading();

private:
    MeshVertex* createRecord();
};

}  // namespace qx
