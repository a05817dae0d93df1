// The character mesh from arbitrary records: unscrambling, both blocks parsed
// into one mesh, binding to the skeleton, subdivision for a level of detail,
// then the per-frame mesh steps (morph, skin, re-smooth, normals, shading).
//
// Input: byte 0 picks the level of detail, byte 1 where the records split
// into the first and second block, the rest are 40-byte records of plain
// text (the parser's input). A copy of the same records also goes through
// unscrambling, which must leave every record terminated.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fatal_error_trap.h"
#include "fuzz_support.h"
#include "mesh/character_mesh.h"
#include "mesh/text_records.h"
#include "skeleton/skeleton.h"

using namespace qx;

namespace {

constexpr int32_t recordSize = CharacterMesh::recordSize;

void subdivideFor(CharacterMesh& mesh, int level) {
    switch (level) {
        case 1: mesh.subdivideMesh(-3); break;
        case 2: mesh.subdivideMesh(-2); break;
        case 3: mesh.subdivideMesh(0); break;
        case 4: mesh.subdivideMesh(0); mesh.subdivideMesh(-1); break;
        default: mesh.subdivideMesh(0); mesh.subdivideMesh(-2); break;
    }
}

// Whether every vertex line holds small, readable coordinates: only then must
// the smoothed mesh stay finite.
bool modestCoordinates(const std::vector<char>& records, int32_t count) {
    for (int32_t r = 0; r < count; ++r) {
        char line[recordSize + 1];
        std::memcpy(line, &records[static_cast<size_t>(r) * recordSize], recordSize);
        line[recordSize] = 0;
        if (line[0] != 'v' || line[1] == 'n') continue;
        float c[3] = {0, 0, 0};
        std::sscanf(line[1] ? line + 2 : line + 1, "%f%f%f", &c[0], &c[1], &c[2]);
        for (float x : c)
            if (!(std::fabs(x) < 1000.0f)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return -1;
    const int level = 1 + data[0] % 5;
    const int32_t recordCount = static_cast<int32_t>((size - 2) / recordSize);
    const int32_t firstCount = recordCount * data[1] / 255;
    std::vector<char> records(data + 2, data + 2 + static_cast<size_t>(recordCount) * recordSize);

    std::vector<char> scrambled(records);
    unscrambleRecords(scrambled.data(), recordCount);
    for (int32_t r = 0; r < recordCount; ++r)
        QX_FUZZ_CHECK(std::memchr(recordText(scrambled.data(), r), 0, recordSize) != nullptr);

    const bool modest = modestCoordinates(records, recordCount);
    CharacterMesh mesh;
    try {
        const int32_t firstVertices = mesh.parseMeshBlock(records.data(), firstCount, 0);
        mesh.parseMeshBlock(records.data() + static_cast<size_t>(firstCount) * recordSize, recordCount - firstCount,
                            firstVertices);
        QX_FUZZ_CHECK(mesh.faceCount >= 0 && mesh.faceCount <= CharacterMesh::faceCapacity);
        QX_FUZZ_CHECK(mesh.groupCount >= 0 && mesh.groupCount <= CharacterMesh::groupCapacity);
        for (int32_t g = 0; g < mesh.groupCount; ++g)
            QX_FUZZ_CHECK(std::memchr(mesh.groupNames[g], 0, CharacterMesh::groupNameSize) != nullptr);

        mainSkeleton.bindVertices(mesh.vertexStore);
        subdivideFor(mesh, level);
        mesh.morphVertices();
        mesh.skinVertices();
        mesh.refineVertices(level >= 4 ? 1 : 0);
        mesh.updateNormals();
    } catch (const fuzz::FatalErrorReached&) {
        return 0;
    }

    const VertexStore& store = mesh.vertexStore;
    QX_FUZZ_CHECK(store.meshVertexCount >= 0 && store.meshVertexCount <= store.capacity);
    if (modest) {
        for (int32_t s = 0; s < store.meshVertexCount; ++s) {
            const MeshVertex* v = store.meshVertices[s];
            for (int i = 0; i < 3; ++i) QX_FUZZ_CHECK(std::isfinite(v->position[i]));
            for (int i = 0; i < 3; ++i) QX_FUZZ_CHECK(std::isfinite(v->normal[i]));
        }
    }
    return 0;
}
