/*
 * Allocates the root triangles and the hair up front and frees them together with the draw buffer,
 * which may still be null.
 */
#include "mesh/character_mesh.h"

#include <cstddef>

#include "hair/ribbon_set.h"

namespace qx {

CharacterMesh::CharacterMesh() : faces(nullptr), vertexStore(), ribbonSet(new RibbonSet) {
    faces = new SubdivTriangle[faceCapacity];
}

CharacterMesh::~CharacterMesh() {
    delete ribbonSet;
    delete[] faces;
    delete[] drawBuffer;
}

}  // namespace qx
