// Drawing of the named parts, also as the mirrored floor reflection, with
// per-vertex colours from the software shading. The triangles of a group are
// gathered in the order immediate mode would send them and go to the graphics
// library as one vertex array per group: the same primitives, far fewer
// calls.
#include <cstddef>

#include "mesh/character_mesh.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {

namespace {

constexpr int32_t secondEyeMode = 254;
constexpr int32_t firstEyeMode = 255;

// The group being gathered: its vertices, (u, v,) r, g, b, x, y, z each.
struct GroupBatch {
    float* data = nullptr;
    int32_t vertexCount = 0;
    int32_t vertexCapacity = 0;
    bool textured = false;

    int32_t stride() const { return textured ? 8 : 6; }
    void send() {
        gl::drawInterleaved(gl::TRIANGLES, textured, data, vertexCount);
        vertexCount = 0;
    }
    // A batch that cannot take three more vertices is sent as it stands and
    // the group goes on in a new one; the start-up's trees never fill it.
    float* reserveTriangle() {
        if (vertexCount + 3 > vertexCapacity) send();
        float* out = data + static_cast<size_t>(stride()) * vertexCount;
        vertexCount += 3;
        return out;
    }
};

GroupBatch* activeBatch = nullptr;

}  // namespace

void SubdivTriangle::drawTriangles(int32_t mode) const {
    // The reflection shows at most one level of refinement.
    if (isLeaf || (reflectionPass == 1 && level == 1)) {
        emitTriangle(mode);
        return;
    }
    child1->drawTriangles(mode);
    child0->drawTriangles(mode);
    child2->drawTriangles(mode);
    childCentre->drawTriangles(mode);
}

void SubdivTriangle::emitTriangle(int32_t mode) const {
    GroupBatch* batch = activeBatch;
    if (batch == nullptr) return;
    const bool reflected = reflectionPass == 1;
    // A triangle that starts above the mirror's reach is left out entirely.
    if (reflected && corner1->position[1] > 2.0f) return;
    float* out = batch->reserveTriangle();
    const MeshVertex* const order[3] = {corner1, corner0, corner2};
    for (const MeshVertex* v : order) {
        float s = v->shade;
        const float u = v->texCoord[0], t = v->texCoord[1];
        if (mode == 0) {
            s = s * 1.4f;
        } else if (mode == secondEyeMode) {
            *out++ = u + eyeOffsets[2];
            *out++ = t + eyeOffsets[3];
        } else if (mode == firstEyeMode) {
            *out++ = u + eyeOffsets[0];
            *out++ = t + eyeOffsets[1];
        } else {
            *out++ = u;
            *out++ = t;
        }
        float r = partShadowColour[0] + (partLitColour[0] - partShadowColour[0]) * s;
        float g = partShadowColour[1] + (partLitColour[1] - partShadowColour[1]) * s;
        float b = partShadowColour[2] + (partLitColour[2] - partShadowColour[2]) * s;
        const float* p = v->position;
        if (reflected) {
            if (p[1] > 2.0f) {
                r = g = b = 0.0f;
            } else {
                const float fade = (2.0f - p[1]) * 0.25f;
                r *= fade;
                g *= fade;
                b *= fade;
            }
        }
        *out++ = r;
        *out++ = g;
        *out++ = b;
        *out++ = p[0];
        *out++ = reflected ? -p[1] : p[1];
        *out++ = p[2];
    }
}

void CharacterMesh::drawGroups(const char* name, int32_t mode) {
    const char wanted = name[0];
    for (int32_t i = 0; i < groupCount; ++i) {
        const char letter = groupNames[i][0];
        if (letter != wanted && !(letter == 'h' && wanted == 'b')) continue;
        // Eye triangles always carry texture coordinates (their own modes).
        GroupBatch batch{drawBuffer, 0, drawBufferVertices, letter == 'e' || mode != 0};
        activeBatch = &batch;
        const int32_t end = groupEnd(i);
        for (int32_t f = groupBegin(i); f < end; ++f) {
            int32_t triangleMode = mode;
            // x = 0 belongs to the second eye.
            if (letter == 'e') triangleMode = faces[f].corner0->restPosition[0] < 0.0f ? firstEyeMode : secondEyeMode;
            faces[f].drawTriangles(triangleMode);
        }
        activeBatch = nullptr;
        batch.send();
    }
}

}  // namespace qx
