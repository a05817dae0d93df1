// One vertex of the character mesh: references into its store's per-slot
// arrays, plus the connectivity that subdivision, skinning and shading need.
#pragma once

#include <cstdint>

#include "math/matrix4.h"

namespace qx {

class Bone;

class MeshVertex {
public:
    static constexpr int32_t levelCount = 5;          // neighbour tables, levels 0..4
    static constexpr int32_t neighbourCapacity = 20;  // entries per table
    static constexpr int32_t faceNormalCapacity = 20;
    static constexpr int32_t morphFloatCount = 45;    // 15 targets of x, y, z

    // The six references point at slot `slot` of the store's arrays.
    MeshVertex(float* position, float* restPosition, float* delta, float* texCoord, float* normal,
               float& shade, int32_t slot);
    ~MeshVertex();
    MeshVertex(const MeshVertex&) = delete;
    MeshVertex& operator=(const MeshVertex&) = delete;

    float* position;      // x, y, z, w
    float* restPosition;  // x, y, z, 1 as loaded; 0 for midpoints and placeholders
    float* delta;         // pending change of position
    float* texCoord;      // u, v
    float* normal;        // x, y, z
    float& shade;         // shading value against the light
    Vector4 projected;
    int32_t slot;
    Bone* bone = nullptr;
    MeshVertex* edgeEnds[2] = {nullptr, nullptr};  // lower slot first
    int32_t level = 0;
    MeshVertex* neighbours[levelCount][neighbourCapacity] = {};
    MeshVertex* opposites[2] = {nullptr, nullptr};
    int32_t neighbourCount = 0;  // size of whichever table was extended last
    const Vector3* faceNormals[faceNormalCapacity] = {};
    int32_t faceNormalCount = 0;
    int32_t isBoundary = 0;
    char groupLetter = 0;
    int32_t hasMorph = 0;
    float* morphVectors = nullptr;  // owned, morphFloatCount floats (and a spare)
    Vector4 morphedRest;

    void setPosition(float x, float y, float z);
    void setRestPosition(float x, float y, float z);  // also sets morphedRest
    void setEdgeEnds(MeshVertex* a, MeshVertex* b);
    int32_t matchesEdge(const MeshVertex* lo, const MeshVertex* hi) const;
    void setLevel(int32_t n) { level = n; }

    void addNeighbour(MeshVertex* v, int32_t tableLevel);
    MeshVertex* neighbourAt(int32_t tableLevel, int32_t i) const;
    void addOpposite(MeshVertex* v);
    int32_t oppositeCount() const;
    void markBoundary();
    void addFaceNormal(const Vector3* n);
    void clearFaceNormals();

    // Loop's rules: both write only `delta`.
    void vertexRule(int32_t ruleLevel);
    void edgeRule();

    void computeShade();
    void setMorphMark(int32_t flag);
    void applyMorph();
    void skinVertex();
    void computeTexCoord(const Matrix4& m, const char* name);
};

}  // namespace qx
