/*
 * Creates and owns the vertex records and the flat arrays that hold their data, and finds vertices
 * by position, load index or edge. A record and its slot are created together, in ascending order,
 * while the index map is a separate list that may name one record several times. Slots are not
 * given back before the store is destroyed.
 */
#include "mesh/vertex_store.h"

#include <cstdio>

#include "window/system.h"

namespace qx {

VertexStore::VertexStore(int32_t capacity)
    : meshVertices(new MeshVertex*[capacity]()),
      indexMap(new MeshVertex*[capacity]()),
      deltaArray(new float[4 * static_cast<size_t>(capacity)]()),
      positionArray(new float[4 * static_cast<size_t>(capacity)]()),
      normalArray(new float[3 * static_cast<size_t>(capacity)]()),
      restArray(new float[4 * static_cast<size_t>(capacity)]()),
      texCoordArray(new float[2 * static_cast<size_t>(capacity)]()),
      shadeArray(new float[static_cast<size_t>(capacity)]()),
      capacity(capacity) {}

VertexStore::~VertexStore() {
    // Records are deleted through the slot list, since the index map can hold one record twice and
    // leaves out placeholders.
    for (int32_t s = 0; s < meshVertexCount; ++s) delete meshVertices[s];
    delete[] meshVertices;
    delete[] indexMap;
    delete[] deltaArray;
    delete[] positionArray;
    delete[] normalArray;
    delete[] restArray;
    delete[] texCoordArray;
    delete[] shadeArray;
}

MeshVertex* VertexStore::createRecord() {
    if (meshVertexCount >= capacity) {
        std::printf("vertex qty exceeded\n");
        writeLogFile("vertex qty exceeded");
        return nullptr;
    }
    const int32_t s = meshVertexCount;
    MeshVertex* v = new MeshVertex(positionArray + 4 * s, restArray + 4 * s, deltaArray + 4 * s,
                                   texCoordArray + 2 * s, normalArray + 3 * s, shadeArray[s], s);
    meshVertices[s] = v;
    ++meshVertexCount;
    return v;
}

MeshVertex* VertexStore::addVertex() {
    MeshVertex* v = createRecord();
    if (v) indexMap[indexMapCount++] = v;
    return v;
}

MeshVertex* VertexStore::addLoadedVertex(float x, float y, float z) {
    if (meshVertexCount == 0) return addVertex();
    for (int32_t i = 0; i < meshVertexCount; ++i) {
        const float* p = positionArray + 4 * i;
        if (p[0] != x || p[1] != y || p[2] != z) continue;
        // The placeholder keeps both counts equal; without room for it the
        // vertex line is refused as a whole.
        if (!createRecord()) return nullptr;
        std::printf("reduced one\n");
        // Loading positions A, B, A makes three records; index 2 then leads to the record in slot
        // 0, and slot 2 is the placeholder.
        indexMap[indexMapCount++] = meshVertices[i];
        return meshVertices[i];
    }
    // The coordinates are not stored here; the caller must set them before the next call, which
    // compares against the position array.
    return addVertex();
}

MeshVertex* VertexStore::indexedVertex(int32_t i) const {
    if (i < 0 || i >= indexMapCount) return nullptr;
    return indexMap[i];
}

MeshVertex* VertexStore::findMidpoint(MeshVertex* a, MeshVertex* b, int32_t level) const {
    // Ordering the ends by slot makes the result independent of argument order: for slots 7 and 3
    // the table of slot 3 is searched.
    MeshVertex* lo = a->slot <= b->slot ? a : b;
    MeshVertex* hi = lo == a ? b : a;
    for (int32_t i = 0; i < MeshVertex::neighbourCapacity; ++i) {
        MeshVertex* e = lo->neighbourAt(level, i);
        if (!e) break;
        if (e->matchesEdge(lo, hi)) return e;
    }
    return nullptr;
}

MeshVertex* VertexStore::findOrCreateMidpoint(MeshVertex* a, MeshVertex* b, int32_t level) {
    MeshVertex* found = findMidpoint(a, b, level);
    // A new midpoint cannot be found by a later search until the caller has registered its edges.
    return found ? found : addVertex();
}

void VertexStore::updateShading() {
    for (int32_t s = 0; s < meshVertexCount; ++s) meshVertices[s]->computeShade();
}

}  // namespace qx
