// Helpers shared by the mesh tests: quiet parsing and lookups by topology.
#pragma once

#include "mesh_fixture.h"
#include "support/float_compare.h"

namespace qx::test {

// Parses lines as one block and hands back what the parser printed.
inline std::string parseCaptured(CharacterMesh& mesh, const std::vector<std::string>& lines,
                                 int32_t firstIndex = 0, int32_t* vertexCount = nullptr) {
    StdoutCapture capture;
    const int32_t n = parseLines(mesh, lines, firstIndex);
    if (vertexCount) *vertexCount = n;
    return capture.text();
}

inline void parseQuietly(CharacterMesh& mesh, const std::vector<std::string>& lines, int32_t firstIndex = 0) {
    parseCaptured(mesh, lines, firstIndex);
}

// Runs a mesh operation with its diagnostics captured.
template <typename F>
std::string captured(F&& f) {
    StdoutCapture capture;
    f();
    return capture.text();
}

// The vertex that face lines call number n (1-based) in a single-block mesh.
inline MeshVertex* vertexNumber(CharacterMesh& mesh, int n) { return mesh.vertexStore.indexedVertex(n - 1); }

// The midpoint created on the edge a-b, or null.
inline MeshVertex* midpointOf(CharacterMesh& mesh, const MeshVertex* a, const MeshVertex* b) {
    const MeshVertex* lo = a->slot < b->slot ? a : b;
    const MeshVertex* hi = lo == a ? b : a;
    for (int32_t s = 0; s < mesh.vertexStore.meshVertexCount; ++s) {
        MeshVertex* v = mesh.vertexStore.meshVertices[s];
        if (v->level > 0 && v->edgeEnds[0] == lo && v->edgeEnds[1] == hi) return v;
    }
    return nullptr;
}

inline int treeDepth(const SubdivTriangle& t) {
    if (t.isLeaf) return 0;
    return 1 + std::max(std::max(treeDepth(*t.child0), treeDepth(*t.child1)),
                        std::max(treeDepth(*t.child2), treeDepth(*t.childCentre)));
}

inline Vector4 positionOf(const MeshVertex* v) {
    return {v->position[0], v->position[1], v->position[2], v->position[3]};
}

}  // namespace qx::test
