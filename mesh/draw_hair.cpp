#include "hair/ribbon_set.h"
#include "mesh/character_mesh.h"
#include "skeleton/skeleton.h"

namespace qx {

// The ribbons hang from the head bone.
void CharacterMesh::drawHair() {
    moveHair();
    ribbonSet->drawAll();
}

void CharacterMesh::moveHair() { ribbonSet->followHead(mainSkeleton.bones[0].matrix); }

}  // namespace qx
