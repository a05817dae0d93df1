// Binding of the loaded vertices to the skeleton, by rest positions.
#include "mesh/vertex_store.h"
#include "skeleton/skeleton.h"

namespace qx {

namespace {

// Bones 20..23 are face markers and 24 the zero-length root: never candidates.
constexpr int bindableBones = 20;

}  // namespace

void Skeleton::bindVertices(VertexStore& store) {
    for (int32_t i = 0; i < store.meshVertexCount; ++i) {
        MeshVertex* v = store.indexedVertex(i);
        if (!v) continue;
        const Vector4 p{v->position[0], v->position[1], v->position[2], v->position[3]};
        float best = 1e20f;
        Bone* chosen = nullptr;
        for (int b = 0; b < bindableBones; ++b) {
            const float d = bones[b].segmentDistance(p);
            if (d < best) {  // ties keep the lower-numbered bone
                best = d;
                chosen = &bones[b];
            }
        }
        v->bone = chosen;
    }
}

}  // namespace qx
