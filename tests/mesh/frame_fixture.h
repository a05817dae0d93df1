// A mesh refined as at the highest level of detail, for the tests of the
// per-frame passes.
#pragma once

#include <cmath>

#include "mesh_test_support.h"

namespace qx::test {

// A closed grid whose first half is body and second half face: body refined
// twice, face once, with the border between them.
inline void buildMixedMesh(CharacterMesh& mesh) {
    const GridMesh torus{6, 5, true};
    std::vector<std::string> lines = torus.vertexLines();
    const std::vector<std::string> faces = torus.faceLines();
    lines.push_back("g body");
    for (size_t f = 0; f < faces.size(); ++f) {
        if (f == faces.size() / 2) lines.push_back("g face");
        lines.push_back(faces[f]);
    }
    parseQuietly(mesh, lines);
    captured([&] {
        mesh.subdivideMesh(0);
        mesh.subdivideMesh(-2);
    });
}

// Moves the loaded vertices as skinning would, differently per phase.
inline void moveLoadedVertices(CharacterMesh& mesh, float phase) {
    VertexStore& store = mesh.vertexStore;
    for (int32_t s = 0; s < store.meshVertexCount && store.meshVertices[s]->level == 0; ++s) {
        const float* r = store.meshVertices[s]->restPosition;
        store.meshVertices[s]->setPosition(r[0] + 0.1f * std::sin(phase + static_cast<float>(s)), r[1] * 1.25f,
                                           r[2] - 0.05f * static_cast<float>(s));
    }
}

}  // namespace qx::test
