/*
 * Splits triangles into trees with four children per split, and walks those trees to register
 * adjacency, mark borders and compute face normals. A triangle owns its children but only points
 * at vertices, which belong to the store. Each split registers its new edges at once, which lets
 * the next triangle along an edge find the existing midpoint instead of adding another.
 */
#include "mesh/subdiv_triangle.h"

#include "mesh/mesh_diagnostics.h"
#include "mesh/vertex_store.h"

namespace qx {

SubdivTriangle::~SubdivTriangle() {
    delete child1;
    delete child0;
    delete childCentre;
    delete child2;
}

// Caches pointers to the corners' coordinates, not copies, so later moves of the vertices are seen
// without calling this again.
void SubdivTriangle::setCorners(MeshVertex* first, MeshVertex* second, MeshVertex* third) {
    corner0 = first;
    corner1 = second;
    corner2 = third;
    position1 = corner1->position;
    position2 = corner2->position;
    position0 = corner0->position;
}

namespace {

SubdivTriangle* newChild(int32_t level, VertexStore* store) {
    SubdivTriangle* t = new SubdivTriangle;
    t->level = level;
    t->store = store;
    return t;
}

void placeAtAverage(MeshVertex* mid, const MeshVertex* a, const MeshVertex* b) {
    mid->setPosition((a->position[0] + b->position[0]) * 0.5f, (a->position[1] + b->position[1]) * 0.5f,
                     (a->position[2] + b->position[2]) * 0.5f);
}

// Neighbours are recorded both ways, and only between vertices of the same
// boundary state, so that a boundary vertex is smoothed along the border only.
void link(MeshVertex* a, MeshVertex* b, int32_t level) {
    if (a->isBoundary != b->isBoundary) return;
    a->addNeighbour(b, level);
    b->addNeighbour(a, level);
}

}  // namespace

// Each call adds one level: a split triangle passes the call down and only leaves split, so two
// calls turn one root into 16 leaves.
void SubdivTriangle::refine() {
    if (!isLeaf) {
        child1->refine();
        child0->refine();
        child2->refine();
        childCentre->refine();
        return;
    }
    const int32_t next = level + 1;
    // The children's edges are registered in the neighbour tables of their
    // level, of which every vertex has five.
    if (next >= MeshVertex::levelCount) {
        reportMeshError("error 00011a");
        return;
    }
    // Refuse before creating anything, so that a full store never leaves a
    // half-split triangle or midpoints out of level order.
    const int32_t missing = (store->findMidpoint(corner0, corner1, next) ? 0 : 1) +
                            (store->findMidpoint(corner0, corner2, next) ? 0 : 1) +
                            (store->findMidpoint(corner2, corner1, next) ? 0 : 1);
    if (store->capacity - store->meshVertexCount < missing) {
        reportMeshError("vertex qty exceeded");
        return;
    }

    child1 = newChild(next, store);
    child0 = newChild(next, store);
    child2 = newChild(next, store);
    childCentre = newChild(next, store);

    mid01 = store->findOrCreateMidpoint(corner0, corner1, next);
    mid20 = store->findOrCreateMidpoint(corner0, corner2, next);
    mid12 = store->findOrCreateMidpoint(corner2, corner1, next);

    mid01->setEdgeEnds(corner1, corner0);
    mid20->setEdgeEnds(corner2, corner0);
    mid12->setEdgeEnds(corner1, corner2);
    mid01->setLevel(next);
    mid20->setLevel(next);
    mid12->setLevel(next);

    // Every child keeps the parent's turning direction, so on a flat triangle all their normals
    // point to the parent's side.
    child0->setCorners(corner0, mid01, mid20);
    child2->setCorners(mid20, mid12, corner2);
    child1->setCorners(mid01, corner1, mid12);
    childCentre->setCorners(mid01, mid12, mid20);

    placeAtAverage(mid01, corner1, corner0);
    placeAtAverage(mid20, corner2, corner0);
    placeAtAverage(mid12, corner2, corner1);

    // The flag must change first: registerAdjacency visits the children only of a split triangle,
    // and without their edges at the new level a neighbour would not find these midpoints.
    isLeaf = 0;
    registerAdjacency();
}

void SubdivTriangle::registerAdjacency() {
    if (!isLeaf) {
        if (!(corner1->isBoundary && corner0->isBoundary)) mid01->addOpposite(corner2);
        if (!(corner2->isBoundary && corner0->isBoundary)) mid20->addOpposite(corner1);
        if (!(corner1->isBoundary && corner2->isBoundary)) mid12->addOpposite(corner0);
    } else {
        // Leaves hand out the address of their normal, so it can be computed after registration
        // and again in every frame.
        corner1->addFaceNormal(&faceNormal);
        corner2->addFaceNormal(&faceNormal);
        corner0->addFaceNormal(&faceNormal);
    }
    link(corner1, corner2, level);
    link(corner1, corner0, level);
    link(corner2, corner0, level);
    if (!isLeaf) {
        child1->registerAdjacency();
        child0->registerAdjacency();
        child2->registerAdjacency();
        childCentre->registerAdjacency();
    }
}

void SubdivTriangle::markBoundaryEdges() {
    if (isLeaf) return;
    // An edge between two split triangles collects two opposite corners; with fewer it counts as
    // border. An unsplit neighbour adds none, so the rim of a refined region is marked too.
    if (mid01->oppositeCount() < 2) {
        corner0->markBoundary();
        mid01->markBoundary();
        corner1->markBoundary();
    }
    if (mid20->oppositeCount() < 2) {
        corner0->markBoundary();
        mid20->markBoundary();
        corner2->markBoundary();
    }
    if (mid12->oppositeCount() < 2) {
        corner2->markBoundary();
        mid12->markBoundary();
        corner1->markBoundary();
    }
}

void SubdivTriangle::computeFaceNormals() {
    if (!isLeaf) {
        child1->computeFaceNormals();
        child0->computeFaceNormals();
        child2->computeFaceNormals();
        childCentre->computeFaceNormals();
        return;
    }
    // Cross product of corner2 - corner0 with corner1 - corner0: corners (0,0,0), (1,0,0), (0,1,0)
    // give (0,0,-1). The length is twice the area, so larger triangles weigh more when vertex
    // normals are summed.
    const float ax = position2[0] - position0[0], ay = position2[1] - position0[1],
                az = position2[2] - position0[2];
    const float bx = position1[0] - position0[0], by = position1[1] - position0[1],
                bz = position1[2] - position0[2];
    faceNormal.x = ay * bz - az * by;
    faceNormal.y = az * bx - ax * bz;
    faceNormal.z = ax * by - ay * bx;
}

void SubdivTriangle::setTreeLetter(char letter) {
    if (!isLeaf) {
        child1->setTreeLetter(letter);
        child0->setTreeLetter(letter);
        child2->setTreeLetter(letter);
        childCentre->setTreeLetter(letter);
        return;
    }
    // Writing the leaves reaches every vertex of the tree, since each corner of a split triangle
    // is also a child's corner.
    corner0->groupLetter = letter;
    corner1->groupLetter = letter;
    corner2->groupLetter = letter;
}

}  // namespace qx
