// The subdivision passes of start-up and the per-frame re-smoothing of the
// refined surface from the skinned level-0 vertices.
#include <cstring>

#include "mesh/character_mesh.h"

namespace qx {

void CharacterMesh::refineGroupsStartingWith(const char* letters) {
    for (int32_t i = 0; i < groupCount; ++i) {
        const char letter = groupNames[i][0];
        // An empty name must be skipped explicitly, because strchr also finds the terminating zero
        // and would report a match.
        if (!letter || !std::strchr(letters, letter)) continue;
        const int32_t end = groupEnd(i);
        for (int32_t f = groupBegin(i); f < end; ++f) faces[f].refine();
    }
}

void CharacterMesh::subdivideMesh(int32_t selector) {
    framePlan.clear();
    drawPlan.clear();
    skirtInside.clear();
    buildAdjacency();
    if (selector >= 0) {
        for (int32_t f = 0; f < faceCount; ++f) faces[f].refine();
    } else if (selector == -1) {
        refineGroupsStartingWith("c");
    } else if (selector == -2) {
        refineGroupsStartingWith("bchls");
    } else if (selector == -3) {
        refineGroupsStartingWith("cls");
    }
    // Border marks decide which vertices registerAdjacency links, so adjacency is built before
    // marking, to collect the opposite corners, and again after it.
    markBoundaries();
    buildAdjacency();
    vertexStore.computeDeltas(selector >= 0 ? selector : 1);
    vertexStore.applyAllDeltas();
    buildAdjacency();
    updateNormals();
    assignGroupLetters();
    markSkirtInside();
    framePlan.compile(*this);
    drawPlan.compile(*this);
}

// Each pass smooths the result of the one before: depth 1 runs level 0 and then level 1. Levels
// the compiled plan does not cover go through the store's deltas.
void CharacterMesh::refineVertices(int32_t depth) {
    const bool compiled = framePlan.matches(*this);
    for (int32_t level = 0; level <= depth; ++level) {
        if (compiled && level < framePlan.stepCount()) {
            framePlan.smooth(vertexStore, level);
        } else {
            vertexStore.computeDeltas(level);
            vertexStore.applyDeltas(level + 1);
        }
    }
}

void CharacterMesh::buildAdjacency() {
    // Every leaf adds its normal again below, so the old lists are emptied first; this also drops
    // triangles split since then, whose own normals are no longer computed.
    for (int32_t s = 0; s < vertexStore.meshVertexCount; ++s) vertexStore.meshVertices[s]->clearFaceNormals();
    for (int32_t f = 0; f < faceCount; ++f) faces[f].registerAdjacency();
}

void CharacterMesh::markBoundaries() {
    for (int32_t f = 0; f < faceCount; ++f) faces[f].markBoundaryEdges();
}

void CharacterMesh::assignGroupLetters() {
    for (int32_t i = 0; i < groupCount; ++i) {
        char letter = groupNames[i][0];
        if (letter == 'e') letter = 'f';  // the eyes share the face's mapping
        // Vertices of groups with other initials keep the letter they already have.
        if (letter != 'f' && letter != 'c') continue;
        const int32_t end = groupEnd(i);
        for (int32_t f = groupBegin(i); f < end; ++f) faces[f].setTreeLetter(letter);
    }
}

void CharacterMesh::updateNormals() {
    if (framePlan.matches(*this)) {
        framePlan.updateNormals(*this);
        return;
    }
    // Face normals come first, since updateShading sums them for each vertex.
    for (int32_t f = 0; f < faceCount; ++f) faces[f].computeFaceNormals();
    vertexStore.updateShading();
}

}  // namespace qx
