// The per-frame passes of the mesh compiled from its fixed topology: slot
// lists that let re-smoothing, face normals and shading walk flat arrays
// instead of vertex records and trees. Compiled at the end of every
// subdivision pass; it gives exactly the results of the per-vertex rules.
// The leaves' per-frame normals are kept here: the trees' own `faceNormal`
// fields keep those of the latest subdivision pass.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vector.h"

namespace qx {

class CharacterMesh;
class VertexStore;

class FramePlan {
public:
    // Start-up only: allocates.
    void compile(const CharacterMesh& mesh);
    void clear();

    // Whether the plan still describes the mesh (nothing added since).
    bool matches(const CharacterMesh& mesh) const;
    int32_t stepCount() const { return static_cast<int32_t>(steps.size()); }

    // One smoothing step of the given level, then applying it one level up.
    void smooth(VertexStore& store, int32_t level) const;
    void updateNormals(CharacterMesh& mesh) const;

private:
    struct Step {
        // Vertex rule: the vertices it writes, their weights and neighbours.
        std::vector<int32_t> vertexSlots;
        std::vector<float> centreWeights;  // d
        std::vector<float> divisors;       // d + n
        std::vector<int32_t> neighbourStart;
        std::vector<int32_t> neighbourSlots;
        // Edge rule: the midpoints, their ends and (if both) their opposites.
        std::vector<int32_t> edgeSlots;
        std::vector<int32_t> edgeCorners;  // e0, e1, o0, o1 (o0 = -1: average)
        int32_t applyEnd = 0;              // slots applied: the levels up to level + 1
    };

    std::vector<Step> steps;
    // Leaves in walk order with their corners' slots, and their normals.
    std::vector<int32_t> leafCorners;
    mutable std::vector<Vector3> leafNormals;
    // Per slot, the leaves whose normals make the vertex normal, in order.
    std::vector<int32_t> faceStart;
    std::vector<int32_t> faceLeaves;
    int32_t vertexCount = -1;
    int32_t faceCount = -1;
};

}  // namespace qx
