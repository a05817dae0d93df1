#include "mesh/character_mesh.h"

#include "hair/ribbon_set.h"

namespace qx {

CharacterMesh::CharacterMesh() : faces(nullptr), vertexStore(), ribbonSet(new RibbonSet) {
    faces = new SubdivTriangle[faceCapacity];
}

CharacterMesh::~CharacterMesh() {
    delete ribbonSet;
    delete[] faces;
}

}  // namespace qx
