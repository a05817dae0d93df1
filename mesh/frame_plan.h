// The per-frame passes of the mesh compiled from its fixed topology: slot
// lists that let re-smoothing, face normals and shading walk flat arrays
// instead of vertex records and trees. Compiled at the end of every
// subdivision pass; it gives exactly the results of the per-vertex rules,
// bit for bit: each value gets the same operations in the same order (the
// passes work on x, y and z, or on four vertices, at once; only the order
// in which independent values are computed differs).
// The leaves' per-frame normals are kept here: the trees' own `faceNormal`
// fields keep those of the latest subdivision pass.
#pragma once

#include <cstdint>
#include <vector>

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
    // Slots that each read the same number of others: `width` entries of
    // `reads` per slot, in the order they are summed.
    struct FixedReads {
        int32_t width = 0;
        std::vector<int32_t> slots;
        std::vector<int32_t> reads;
    };
    struct VertexRule {
        FixedReads neighbours;
        float centreWeight = 0.0f;  // d
        float divisor = 0.0f;       // d + n
    };
    struct Step {
        // Vertex rule, by valence: the vertices it moves and their neighbours.
        std::vector<VertexRule> vertexRules;
        // Edge rule: the midpoints, their ends and (if both) their opposites.
        std::vector<int32_t> edgeSlots;
        std::vector<int32_t> edgeCorners;  // e0, e1, o0, o1 (o0 = -1: average)
        // The slots up to level + 1 that no rule moves (they get a zero delta).
        std::vector<int32_t> restingSlots;
        int32_t movedCount = 0;            // vertex and edge slots
    };

    void normaliseAndShade(int32_t slot, float* normal, float* shade) const;

    std::vector<Step> steps;
    // The new positions of a step, in rule order, until all are computed.
    mutable std::vector<float> moved;
    // The leaves the vertex normals read, in the order they first read them:
    // their corners' slots, and their normals (x, y, z and a spare lane).
    std::vector<int32_t> leafCorners;
    mutable std::vector<float> leafNormals;
    // The vertex normals' leaves by count, and per slot the sum of its
    // leaves' normals (4 floats a slot).
    std::vector<FixedReads> normalLeaves;
    mutable std::vector<float> normalSums;
    // Per slot whether it has leaves; per block of four slots from slot 0
    // whether one of them has none.
    std::vector<uint8_t> hasLeaves;
    std::vector<uint8_t> blockHasLeaflessVertex;
    int32_t vertexCount = -1;
    int32_t faceCount = -1;
};

}  // namespace qx
