// Software shading: vertex normals from the surrounding leaf triangles and a
// shading value against the light.
#include "mesh/loop_weights.h"
#include "mesh/mesh_vertex.h"

namespace qx {

void MeshVertex::computeShade() {
    // Only placeholders have no face normals; they keep their zero normal.
    if (faceNormalCount > 0) {
        float sx = 0.0f, sy = 0.0f, sz = 0.0f;
        for (int32_t i = 0; i < faceNormalCount; ++i) {
            const Vector3* n = faceNormals[i];
            sx += n->x;
            sy += n->y;
            sz += n->z;
        }
        normaliseInto(sx, sy, sz, normal);
    }
    shade = shadeOf(normal);
}

}  // namespace qx
