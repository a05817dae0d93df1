/*
 * Builds up the connectivity of a vertex whose coordinates live in arrays outside it. Neighbours,
 * opposites and face normals go into fixed-size tables that fill from the front and skip entries
 * they already hold, so the first null marks the end. The smoothing rules later read the edge
 * ends, neighbours and opposites to work out delta.
 */
#include "mesh/mesh_vertex.h"

#include <cstdio>

#include "mesh/mesh_diagnostics.h"
#include "window/system.h"

namespace qx {

MeshVertex::MeshVertex(float* position, float* restPosition, float* delta, float* texCoord,
                       float* normal, float& shade, int32_t slot)
    : position(position),
      restPosition(restPosition),
      delta(delta),
      texCoord(texCoord),
      normal(normal),
      shade(shade),
      slot(slot) {}

MeshVertex::~MeshVertex() { delete[] morphVectors; }

void MeshVertex::setPosition(float x, float y, float z) {
    position[0] = x;
    position[1] = y;
    position[2] = z;
    position[3] = 1.0f;
}

void MeshVertex::setRestPosition(float x, float y, float z) {
    restPosition[0] = x;
    restPosition[1] = y;
    restPosition[2] = z;
    restPosition[3] = 1.0f;
    morphedRest = {x, y, z, 1.0f};
}

// Sorting by slot lets matchesEdge find an edge with one comparison. Equal ends are refused and
// the old ones stay; in a new vertex these are null, which makes edgeRule skip it.
void MeshVertex::setEdgeEnds(MeshVertex* a, MeshVertex* b) {
    if (a == b) {
        std::printf("error 00005a");
        return;
    }
    if (a->slot <= b->slot) {
        edgeEnds[0] = a;
        edgeEnds[1] = b;
    } else {
        edgeEnds[0] = b;
        edgeEnds[1] = a;
    }
}

// Callers pass the lower slot first; a mismatch with the ends in the wrong order is fatal rather
// than a plain 0.
int32_t MeshVertex::matchesEdge(const MeshVertex* lo, const MeshVertex* hi) const {
    if (edgeEnds[0] == lo && edgeEnds[1] == hi) return 1;
    if (lo->slot <= hi->slot) return 0;
    std::printf("error 00003a\n");
    fatalError("error 00003a");
}

// The count is shared by all levels: after four entries in table 0, the first one in table 1 sets
// it to 1. A duplicate leaves it unchanged, and a vertex that finds the table full is reported and
// dropped.
void MeshVertex::addNeighbour(MeshVertex* v, int32_t tableLevel) {
    if (tableLevel < 0 || tableLevel >= levelCount) {
        reportMeshError("error 00011a");
        return;
    }
    MeshVertex** table = neighbours[tableLevel];
    for (int32_t i = 0; i < neighbourCapacity; ++i) {
        if (table[i] == v) return;
        if (!table[i]) {
            table[i] = v;
            neighbourCount = i + 1;
            return;
        }
    }
    std::printf("error 00002a");
    writeLogFile("error 00002a");
}

MeshVertex* MeshVertex::neighbourAt(int32_t tableLevel, int32_t i) const {
    if (tableLevel < 0 || tableLevel >= levelCount || i < 0 || i >= neighbourCapacity) return nullptr;
    return neighbours[tableLevel][i];
}

void MeshVertex::addOpposite(MeshVertex* v) {
    if (opposites[0] == v || opposites[1] == v) return;
    if (!opposites[0]) {
        opposites[0] = v;
        return;
    }
    if (!opposites[1]) {
        opposites[1] = v;
        return;
    }
    std::printf("error 0006a");
    const MeshVertex* shown[4] = {this, v, opposites[0], opposites[1]};
    for (const MeshVertex* s : shown) {
        std::printf("location_ptr=%p\t%f\t%f\t%f\n", static_cast<const void*>(s->position),
                    s->position[0], s->position[1], s->position[2]);
    }
}

int32_t MeshVertex::oppositeCount() const {
    if (opposites[0] && opposites[1]) return 2;
    return (opposites[0] || opposites[1]) ? 1 : 0;
}

// neighbourCount keeps its value, but vertexRule then meets a null first entry and returns, so it
// gives no move until neighbours are added again.
void MeshVertex::markBoundary() {
    isBoundary = 1;
    for (auto& table : neighbours)
        for (MeshVertex*& entry : table) entry = nullptr;
}

// Duplicates are told by address, so equal normals of two faces both count. Only the pointer is
// kept: the normal must outlive its entry here.
void MeshVertex::addFaceNormal(const Vector3* n) {
    for (int32_t i = 0; i < faceNormalCapacity; ++i) {
        if (faceNormals[i] == n) return;
        if (!faceNormals[i]) {
            faceNormals[i] = n;
            faceNormalCount = i + 1;
            return;
        }
    }
    std::printf("error 00001a\n");
}

void MeshVertex::clearFaceNormals() {
    for (const Vector3*& entry : faceNormals) entry = nullptr;
    faceNormalCount = 0;
}

}  // namespace qx
