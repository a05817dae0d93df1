// Software shading: vertex normals from the surrounding leaf triangles and a
// shading value against the light, compressed below 0.8 so that the side away
// from the light never falls to full shadow.
#include <cmath>

#include "mesh/mesh_vertex.h"
#include "scene/shared_globals.h"

namespace qx {

void MeshVertex::computeShade() {
    if (faceNormalCount > 0) {
        float sx = 0.0f, sy = 0.0f, sz = 0.0f;
        for (int32_t i = 0; i < faceNormalCount; ++i) {
            const Vector3* n = faceNormals[i];
            sx += n->x;
            sy += n->y;
            sz += n->z;
        }
        const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
        // Only degenerate triangles around the vertex: no direction at all.
        if (length > 0.0f) {
            normal[0] = sx / length;
            normal[1] = sy / length;
            normal[2] = sz / length;
        } else {
            normal[0] = normal[1] = normal[2] = 0.0f;
        }
    }
    float s = normal[0] * lightDirection.x + normal[1] * lightDirection.y + normal[2] * lightDirection.z;
    if (s < 0.8f) s = 0.8f - (0.8f - s) * 0.7f;
    shade = s;
}

}  // namespace qx
