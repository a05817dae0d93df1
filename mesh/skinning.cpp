// Morph targets on the face and eyes, then rigid skinning of every loaded
// vertex by its one bone.
#include <cstring>

#include "math/float4.h"

#include "mesh/character_mesh.h"
#include "mesh/mesh_diagnostics.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"

namespace qx {

void MeshVertex::setMorphMark(int32_t flag) {
    if (!flag) {
        hasMorph = 0;
        return;
    }
    if (hasMorph) return;
    hasMorph = 1;
    // One spare float after the last target, so that it too is read as four.
    if (!morphVectors) morphVectors = new float[morphFloatCount + 1]();
}

// x, y and z in lanes 0..2: per coordinate the rest position plus the
// weighted targets summed from zero in target order.
void MeshVertex::applyMorph() {
    if (!hasMorph) {
        store3(&morphedRest.x, load4(restPosition));
        return;
    }
    Float4 offset = zero4();
    for (int k = 0; k < 15; ++k) offset = offset + splat4(morphWeights[k]) * load4(morphVectors + 3 * k);
    store3(&morphedRest.x, load4(restPosition) + offset);
}

void MeshVertex::skinVertex() {
    if (!bone || level != 0) return;
    Vector4 out;
    bone->matrix.transform(morphedRest, out);
    position[0] = out.x;
    position[1] = out.y;
    position[2] = out.z;
    position[3] = out.w;
}

void CharacterMesh::loadMorphVectors(const float* table, int32_t floatCount) {
    int32_t next = 0;
    for (int32_t i = 0; i < vertexStore.meshVertexCount; ++i) {
        MeshVertex* v = vertexStore.indexedVertex(i);
        if (!v || !v->hasMorph) continue;
        if (floatCount - next < MeshVertex::morphFloatCount) {
            // The table is shorter than the marked vertices: the rest keep
            // zero displacements.
            reportMeshError("error 00010a");
            return;
        }
        std::memcpy(v->morphVectors, table + next, sizeof(float) * MeshVertex::morphFloatCount);
        next += MeshVertex::morphFloatCount;
    }
}

// Both passes serve level 0 only and stop at the first finer record, relying
// on the store's ascending-level order.
void CharacterMesh::morphVertices() {
    MeshVertex* const* records = vertexStore.meshVertices;
    for (int32_t s = 0; s < vertexStore.meshVertexCount && records[s]->level == 0; ++s) records[s]->applyMorph();
}

void CharacterMesh::skinVertices() {
    MeshVertex* const* records = vertexStore.meshVertices;
    for (int32_t s = 0; s < vertexStore.meshVertexCount && records[s]->level == 0; ++s) records[s]->skinVertex();
}

}  // namespace qx
