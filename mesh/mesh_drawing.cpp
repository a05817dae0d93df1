// Drawing of the named parts, also as the mirrored floor reflection, with
// per-vertex colours from the software shading: every frame through the
// compiled index lists (mesh/draw_plan.h), one indexed triangle list per
// group. The walk over the trees that the lists are compiled from stays
// here as the reference drawing: it gathers each group's triangles in the
// order immediate mode would send them, three vertices per triangle, and
// sends them as one vertex array.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "mesh/character_mesh.h"
#include "mesh/loop_weights.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {

namespace {

// The group being gathered: its vertices, (u, v,) r, g, b, x, y, z each.
struct GroupBatch {
    float* data = nullptr;
    int32_t vertexCount = 0;
    int32_t vertexCapacity = 0;
    bool textured = false;
    // Per slot, the vertices drawn in the shadow colour; null for none.
    const uint8_t* inShadow = nullptr;
    float leastShade = -1.0f;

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

void markTree(const SubdivTriangle& t, std::vector<uint8_t>& inside) {
    for (const MeshVertex* v : {t.corner0, t.corner1, t.corner2}) {
        const float* n = v->normal;
        const float* p = v->position;
        // Towards the vertical axis through x = z = 0, round which the
        // skirt hangs.
        if (n[0] * p[0] + n[2] * p[2] < 0.0f) inside[static_cast<size_t>(v->slot)] = 1;
    }
    if (t.isLeaf) return;
    for (const SubdivTriangle* child : {t.child1, t.child0, t.child2, t.childCentre}) markTree(*child, inside);
}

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
    for (const MeshVertex* v : {corner1, corner0, corner2}) {
        const float shade =
            batch->inShadow != nullptr && batch->inShadow[v->slot] ? 0.0f : std::max(v->shade, batch->leastShade);
        out = writeDrawnVertex(out, mode, reflected, shade, v->texCoord, v->position);
    }
}

bool closedSurfaceGroup(const char* name) {
    const char letter = name[0];
    // The head and eyes are blended with their texture's alpha, and the
    // shoes show their inside round the ankle: those stay two-sided.
    return letter == 'b' || letter == 'h' || letter == 'l';
}

namespace {

// The eye point in the coordinates the modelview matrix m (column by column)
// takes to the eye's: m's inverse applied to the origin, where the frustum's
// apex sits (the projection is glFrustum's). m is affine.
bool eyePoint(const float* m, float* eye) {
    const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
    const double ca = e * k - f * h, cb = f * g - d * k, cc = d * h - e * g;
    const double det = a * ca + b * cb + c * cc;
    if (det == 0.0) return false;
    const double tx = -m[12], ty = -m[13], tz = -m[14];
    // The inverse of the 3 x 3 part by its cofactors, applied to -t.
    eye[0] = static_cast<float>((ca * tx + (c * h - b * k) * ty + (b * f - c * e) * tz) / det);
    eye[1] = static_cast<float>((cb * tx + (a * k - c * g) * ty + (c * d - a * f) * tz) / det);
    eye[2] = static_cast<float>((cc * tx + (b * g - a * h) * ty + (a * e - b * d) * tz) / det);
    return true;
}

}  // namespace

void CharacterMesh::drawGroups(const char* name, int32_t mode) {
    if (drawByTreeWalk) {
        drawGroupsByTreeWalk(name, mode);
        return;
    }
    // Compiled by the subdivision passes; a mesh drawn without them (only
    // parsed) gets its lists on its first drawing.
    if (!drawPlan.matches(*this)) drawPlan.compile(*this);
    const char wanted = name[0];
    const bool reflected = reflectionPass == 1;
    // The closed parts are drawn one-sided where the eye is known.
    // And the reflection leaves out what lies hidden below the floor.
    const bool hiding = reflected && leaveOutHiddenReflection && floorOpening.openingHalfWidth > 0.0f;
    float eye[3];
    bool eyeKnown = false;
    FloorView floor = floorOpening;
    if (cullClosedSurfaces || hiding) {
        float modelview[16];
        eyeKnown = gl::getModelview(modelview) && eyePoint(modelview, eye);
        for (int c = 0; c < 3; ++c) floor.eye[c] = eye[c];
        // The reflection's vertices are mirrored in y.
        if (eyeKnown && reflected) eye[1] = -eye[1];
    }
    const FloorView* const floorView = hiding && eyeKnown ? &floor : nullptr;
    for (int32_t i = 0; i < groupCount; ++i) {
        const char letter = groupNames[i][0];
        if (letter != wanted && !(letter == 'h' && wanted == 'b')) continue;
        const bool oneSided = cullClosedSurfaces && eyeKnown && (oneSidedGroups >> i & 1u) != 0;
        drawPlan.drawGroup(vertexStore, i, mode, reflected, clothShading(letter, reflected), oneSided ? eye : nullptr,
                           floorView);
    }
}

void CharacterMesh::drawGroupsByTreeWalk(const char* name, int32_t mode) {
    if (drawBuffer == nullptr) drawBuffer = new float[static_cast<std::size_t>(drawBufferVertices) * 8];
    const char wanted = name[0];
    for (int32_t i = 0; i < groupCount; ++i) {
        const char letter = groupNames[i][0];
        if (letter != wanted && !(letter == 'h' && wanted == 'b')) continue;
        // Eye triangles always carry texture coordinates (their own modes).
        GroupBatch batch{drawBuffer, 0, drawBufferVertices, letter == 'e' || mode != 0};
        const ClothShading cloth = clothShading(letter, reflectionPass == 1);
        if (cloth.insideInShadow && !skirtInside.empty()) batch.inShadow = skirtInside.data();
        batch.leastShade = cloth.leastShade;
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

ClothShading CharacterMesh::clothShading(char letter, bool reflected) const {
    ClothShading cloth;
    if (letter != 's') return cloth;
    cloth.insideInShadow = reflected && reflectionShadowsSkirtInside;
    if (skirtNeverFallsToBlack) cloth.leastShade = terminatorShade;
    return cloth;
}

void CharacterMesh::markSkirtInside() {
    skirtInside.assign(static_cast<size_t>(vertexStore.meshVertexCount), 0);
    for (int32_t i = 0; i < groupCount; ++i) {
        if (groupNames[i][0] != 's') continue;
        const int32_t end = groupEnd(i);
        for (int32_t f = groupBegin(i); f < end; ++f) markTree(faces[f], skirtInside);
    }
}

}  // namespace qx
