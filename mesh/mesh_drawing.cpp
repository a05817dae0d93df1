// Immediate-mode drawing of the named parts, also as the mirrored floor
// reflection, with per-vertex colours from the software shading.
#include "mesh/character_mesh.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {

namespace {

constexpr int32_t secondEyeMode = 254;
constexpr int32_t firstEyeMode = 255;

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
    const bool reflected = reflectionPass == 1;
    // A triangle that starts above the mirror's reach is left out entirely.
    if (reflected && corner1->position[1] > 2.0f) return;
    const MeshVertex* const order[3] = {corner1, corner0, corner2};
    for (const MeshVertex* v : order) {
        float s = v->shade;
        const float u = v->texCoord[0], t = v->texCoord[1];
        if (mode == 0) {
            s = s * 1.4f;
        } else if (mode == secondEyeMode) {
            gl::texCoord2f(u + eyeOffsets[2], t + eyeOffsets[3]);
        } else if (mode == firstEyeMode) {
            gl::texCoord2f(u + eyeOffsets[0], t + eyeOffsets[1]);
        } else {
            gl::texCoord2f(u, t);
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
        gl::color3f(r, g, b);
        gl::vertex3f(p[0], reflected ? -p[1] : p[1], p[2]);
    }
}

void CharacterMesh::drawGroups(const char* name, int32_t mode) {
    const char wanted = name[0];
    for (int32_t i = 0; i < groupCount; ++i) {
        const char letter = groupNames[i][0];
        if (letter != wanted && !(letter == 'h' && wanted == 'b')) continue;
        gl::begin(gl::TRIANGLES);
        const int32_t end = groupEnd(i);
        for (int32_t f = groupBegin(i); f < end; ++f) {
            int32_t triangleMode = mode;
            // x = 0 belongs to the second eye.
            if (letter == 'e') triangleMode = faces[f].corner0->restPosition[0] < 0.0f ? firstEyeMode : secondEyeMode;
            faces[f].drawTriangles(triangleMode);
        }
        gl::end();
    }
}

}  // namespace qx
