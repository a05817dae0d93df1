// Reading the character's text records: vertex, group and face lines of a
// small subset of the Wavefront OBJ format, one line per 40-byte record.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mesh/character_mesh.h"
#include "mesh/mesh_diagnostics.h"

namespace qx {

namespace {

// The numbers of a line start at its third character; a line of one
// character has none.
const char* lineBody(const char* text) { return text[1] ? text + 2 : text + 1; }

}  // namespace

int32_t CharacterMesh::parseMeshBlock(const char* block, int32_t recordCount, int32_t firstIndex) {
    vertexOffset = firstIndex;
    for (int32_t lineCounter = 0; lineCounter < recordCount; ++lineCounter) {
        // A record without its zero byte is cut at the record's end rather
        // than read on into the next one.
        const char* record = block + static_cast<size_t>(recordSize) * lineCounter;
        char line[recordSize + 1];
        size_t length = 0;
        while (length < static_cast<size_t>(recordSize) && record[length]) ++length;
        std::memcpy(line, record, length);
        line[length] = '\0';
        std::printf("lineCounter=%d\n", lineCounter);
        std::printf("%s\n", line);
        parseMeshLine(line);
    }
    if (groupCount > 0) groupBounds[groupCount] = faceCount;
    markMorphGroups();
    return vertexStore.meshVertexCount;
}

void CharacterMesh::addRootTriangle(MeshVertex* a, MeshVertex* b, MeshVertex* c) {
    SubdivTriangle& t = faces[faceCount];
    t.setCorners(a, b, c);
    t.store = &vertexStore;
    ++faceCount;
}

void CharacterMesh::parseMeshLine(const char* text) {
    if (text[0] == 'v' && text[1] != 'n') {
        // Coordinates that cannot be read are 0; the line still takes its
        // index-map entry, so that later vertex numbers keep their meaning.
        float x = 0.0f, y = 0.0f, z = 0.0f;
        std::sscanf(lineBody(text), "%f%f%f", &x, &y, &z);
        MeshVertex* v = vertexStore.addLoadedVertex(x, y, z);
        if (!v) return;
        v->setPosition(x, y, z);
        v->setRestPosition(x, y, z);
        return;
    }
    if (text[0] == 'g') {
        if (groupCount >= groupCapacity) {
            // Its faces stay with the last group.
            reportMeshError("error 00008a");
            return;
        }
        char* name = groupNames[groupCount];
        std::memset(name, 0, groupNameSize);
        std::sscanf(lineBody(text), "%49s", name);
        const uint32_t bit = 1u << groupCount;
        oneSidedGroups = closedSurfaceGroup(name) ? oneSidedGroups | bit : oneSidedGroups & ~bit;
        if (groupCount > 0) groupBounds[groupCount] = faceCount;
        ++groupCount;
        return;
    }
    if (text[0] == 'f') {
        int32_t number[4] = {0, 0, 0, -1};
        std::sscanf(lineBody(text), "%d %d %d %d", &number[0], &number[1], &number[2], &number[3]);
        const int cornerCount = number[3] == -1 ? 3 : 4;
        MeshVertex* corner[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int k = 0; k < cornerCount; ++k) {
            // Vertex numbers are 1-based and count from the block's first
            // vertex line; 0, negatives and numbers beyond the vertices read
            // so far refer to nothing.
            const int64_t index = static_cast<int64_t>(vertexOffset) + number[k] - 1;
            if (number[k] >= 1 && index < vertexStore.indexMapCount)
                corner[k] = vertexStore.indexedVertex(static_cast<int32_t>(index));
            if (!corner[k]) {
                reportMeshError("error 00009a");
                return;
            }
        }
        const int32_t triangles = cornerCount == 3 ? 1 : 2;
        if (faceCount + triangles > faceCapacity) {
            reportMeshError("error 00007a");
            return;
        }
        if (cornerCount == 3) {
            addRootTriangle(corner[0], corner[1], corner[2]);
        } else if (chooseQuadDiagonal(corner[0]->position, corner[1]->position, corner[2]->position,
                                      corner[3]->position)) {
            addRootTriangle(corner[0], corner[2], corner[3]);
            addRootTriangle(corner[2], corner[0], corner[1]);
        } else {
            addRootTriangle(corner[1], corner[3], corner[0]);
            addRootTriangle(corner[3], corner[1], corner[2]);
        }
    }
}

int32_t quadDiagonal(const float* p1, const float* p2, const float* p3, const float* p4, int32_t* farthestCorner) {
    const float s13 = (p1[1] - p3[1]) / (p1[0] - p3[0]);
    const float s24 = (p2[1] - p4[1]) / (p2[0] - p4[0]);
    const float a1 = std::fabs(p1[0]), a2 = std::fabs(p2[0]), a3 = std::fabs(p3[0]), a4 = std::fabs(p4[0]);
    // The corner farthest from x = 0 tells the side of the body, so that a
    // quad and its mirror image are split along corresponding diagonals.
    float t;
    int32_t corner;
    if (a1 >= a2 && a1 >= a3 && a1 >= a4) {
        t = p1[0];
        corner = 1;
    } else if (a2 >= a1 && a2 >= a3 && a2 >= a4) {
        t = p2[0];
        corner = 2;
    } else if (a3 >= a1 && a3 >= a2 && a3 >= a4) {
        t = p3[0];
        corner = 3;
    } else {
        t = p4[0];
        corner = 4;
    }
    if (farthestCorner) *farthestCorner = corner;
    if (t > 0.0f) return s13 > s24 ? 1 : 0;
    if (t < 0.0f) return s13 < s24 ? 1 : 0;
    return s13 == s24 ? 0 : 1;
}

int32_t CharacterMesh::chooseQuadDiagonal(const float* p1, const float* p2, const float* p3, const float* p4) {
    int32_t farthest = 0;
    const int32_t result = quadDiagonal(p1, p2, p3, p4, &farthest);
    if (farthest == 1) std::printf("%f %f\n", std::fabs(p1[0]), std::fabs(p2[0]));
    return result;
}

void CharacterMesh::markMorphGroups() {
    for (int32_t i = 0; i < groupCount; ++i) {
        const char letter = groupNames[i][0];
        if (letter != 'f' && letter != 'e') continue;
        const int32_t end = groupEnd(i);
        for (int32_t f = groupBegin(i); f < end; ++f) {
            faces[f].corner0->setMorphMark(1);
            faces[f].corner1->setMorphMark(1);
            faces[f].corner2->setMorphMark(1);
        }
    }
}

}  // namespace qx
