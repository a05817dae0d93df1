// Texture coordinates of the start-up shape: a cylindrical projection around
// the vertical axis for the face and eyes, a planar one for the clothes.
#include <cmath>

#include "mesh/character_mesh.h"

namespace qx {

void MeshVertex::computeTexCoord(const Matrix4& m, const char* name) {
    if (groupLetter != name[0]) return;
    const Vector4 p{position[0], position[1], position[2], position[3]};
    m.transform(p, projected);
    float v = 1.0f - projected.y * 0.001953125f;

    const float x = p.x, z = p.z;
    float u;
    if (groupLetter == 'f') {
        // Degrees from the +z axis, 0..180 on either side of x = 0; the factor
        // is 180 / 3.14159. Exactly on an axis no quadrant correction applies.
        double a = std::atan(static_cast<double>(x) / static_cast<double>(z)) * 57.29582790879778;
        if (x > 0.0f && z < 0.0f) {
            a = a + 180.0;
        } else if (x < 0.0f && z > 0.0f) {
            a = -a;
        } else if (x < 0.0f && z < 0.0f) {
            a = 180.0 - a;
        }
        u = static_cast<float>(a * 0.005555555555555556);
    } else {
        u = 0.5f - 4.0f * x;
    }
    u = u + 0.005f;
    // Written as "not at least" so that an undefined angle (x = z = 0) clamps too.
    if (!(v >= 0.01f)) v = 0.01f;
    if (!(u >= 0.03125f)) u = 0.03125f;
    if (v > 0.8f) v = 0.8f + (v - 0.8f) * 0.2f;
    if (u > 0.99f) u = 0.99f;
    texCoord[0] = u;
    texCoord[1] = v;
}

void CharacterMesh::generateTexCoords(const Matrix4& m, const char* name) {
    for (int32_t s = 0; s < vertexStore.meshVertexCount; ++s) vertexStore.meshVertices[s]->computeTexCoord(m, name);
}

}  // namespace qx
