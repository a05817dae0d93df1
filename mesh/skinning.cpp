// Morph targets on the face and eyes, then rigid skinning of every loaded
// vertex by its one bone.
#include <cstring>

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
    if (!morphVectors) morphVectors = new float[morphFloatCount]();
}

void MeshVertex::applyMorph() {
    if (!hasMorph) {
        morphedRest.x = restPosition[0];
        morphedRest.y = restPosition[1];
        morphedRest.z = restPosition[2];
        return;
    }
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    for (int k = 0; k < 15; ++k) {
        const float w = morphWeights[k];
        const float* target = morphVectors + 3 * k;
        ox += w * target[0];
        oy += w * target[1];
        oz += w * target[2];
    }
    morphedRest.x = restPosition[0] + ox;
    morphedRest.y = restPosition[1] + oy;
    morphedRest.z = restPosition[2] + oz;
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
