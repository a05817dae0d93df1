/*
 * Flattens the subdivision trees into index lists and draws groups from them. compile must run on
 * the current mesh before drawGroup: it builds the lists and sizes the working arrays that the
 * drawing steps then use without bounds checks. On a draw, the chosen list is narrowed step by
 * step in keptIndices, by height, by facing and by the floor opening. The listed vertices are then
 * gathered into vertexData and both arrays go to the graphics library. Since all groups share
 * these arrays, each draw overwrites the one before.
 */
#include "mesh/draw_plan.h"

#include <algorithm>
#include <cmath>

#include "mesh/character_mesh.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {

float* writeDrawnVertex(float* out, int32_t mode, bool reflected, float shade, const float* texCoord,
                        const float* position) {
    float s = shade;
    const float u = texCoord[0], t = texCoord[1];
    if (mode == 0) {
        // Without a texture the shade is stretched: 0.5 becomes 0.7, and 1 becomes 1.4, beyond the
        // lit colour. No u, v are written, so the vertex takes 6 floats.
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
    // Straight interpolation without clamping: 0 gives the shadow colour, 1 the lit colour, and a
    // negative shade goes past the shadow colour.
    float r = partShadowColour[0] + (partLitColour[0] - partShadowColour[0]) * s;
    float g = partShadowColour[1] + (partLitColour[1] - partShadowColour[1]) * s;
    float b = partShadowColour[2] + (partLitColour[2] - partShadowColour[2]) * s;
    const float* p = position;
    if (reflected) {
        // Height is tested before mirroring. A vertex above 2 can still arrive here, because
        // drawGroup judges a triangle by its first corner alone; black continues the fade, which
        // reaches 0 at y = 2. At y = 0 the factor is 0.5, at y = -2 it is 1.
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
    return out;
}

namespace {

// Builds one list: the triangles of a walk, each corner numbered by its first
// use. An eye group's vertex is listed once per eye that uses it.
class ListBuilder {
public:
    // The table is borrowed and must hold -1 everywhere when a list is begun; compile restores
    // that after each list.
    ListBuilder(std::vector<int32_t>& listedAs, bool reflected) : listedAs(listedAs), reflected(reflected) {}

    void walk(const SubdivTriangle& t, uint8_t eye, std::vector<int32_t>& slots, std::vector<uint8_t>& eyes,
              std::vector<uint32_t>& indices) {
        if (t.isLeaf || (reflected && t.level == 1)) {
            for (const MeshVertex* v : {t.corner1, t.corner0, t.corner2}) {
                // Two entries per slot: slot 7 uses entry 14 for the first eye and 15 for the
                // second. Groups without eyes always use the even entry.
                int32_t& listed = listedAs[2 * static_cast<size_t>(v->slot) + eye];
                if (listed < 0) {
                    listed = static_cast<int32_t>(slots.size());
                    slots.push_back(v->slot);
                    eyes.push_back(eye);
                }
                indices.push_back(static_cast<uint32_t>(listed));
            }
            return;
        }
        // The order of the children fixes the order of the triangles in the list, which decides
        // who keeps a pixel when depths tie.
        for (const SubdivTriangle* child : {t.child1, t.child0, t.child2, t.childCentre})
            walk(*child, eye, slots, eyes, indices);
    }

private:
    std::vector<int32_t>& listedAs;  // per slot and eye, its place in the list or -1
    bool reflected;
};

}  // namespace

// Counts of -1 match no real mesh, so matches fails until the next compile.
void DrawPlan::clear() {
    lists.clear();
    vertexData.clear();
    keptIndices.clear();
    vertexCount = faceCount = groupCount = -1;
}

// Only counts are compared, so vertices may move every frame without making the plan stale.
bool DrawPlan::matches(const CharacterMesh& mesh) const {
    return vertexCount == mesh.vertexStore.meshVertexCount && faceCount == mesh.faceCount &&
           groupCount == mesh.groupCount;
}

// Group i gets entries 2i (direct) and 2i + 1 (reflection), the layout by which drawGroup finds
// its list.
void DrawPlan::compile(const CharacterMesh& mesh) {
    clear();
    const int32_t count = mesh.vertexStore.meshVertexCount;
    std::vector<int32_t> listedAs(2 * static_cast<size_t>(count), -1);
    size_t widest = 0, longest = 0;
    for (int32_t i = 0; i < mesh.groupCount; ++i) {
        const bool eyes = mesh.groupNames[i][0] == 'e';
        for (const bool reflected : {false, true}) {
            TriangleList list;
            list.eyes = eyes;
            ListBuilder builder(listedAs, reflected);
            // The clamp keeps the walk within the parsed triangles whatever end the last group has
            // recorded.
            const int32_t end = std::min(mesh.groupEnd(i), mesh.faceCount);
            for (int32_t f = mesh.groupBegin(i); f < end; ++f) {
                const SubdivTriangle& root = mesh.faces[f];
                // Below x = 0 the first eye, anything else (x = 0 too) the second.
                const uint8_t eye = eyes && !(root.corner0->restPosition[0] < 0.0f) ? 1 : 0;
                builder.walk(root, eye, list.slots, list.secondEye, list.indices);
            }
            // Resets just the entries this list used, instead of the whole table. Left in place,
            // they would give the next list positions that belong to this one.
            for (size_t k = 0; k < list.slots.size(); ++k)
                listedAs[2 * static_cast<size_t>(list.slots[k]) + list.secondEye[k]] = -1;
            // Cleared only now because the reset above needs the eye of every listed vertex.
            if (!eyes) list.secondEye.clear();
            // The marks are copied here, so skirtInside must be filled before compiling; otherwise
            // the list's copy stays empty and drawGroup treats no vertex as inside.
            if (mesh.groupNames[i][0] == 's' && !mesh.skirtInside.empty())
                for (const int32_t slot : list.slots) list.inside.push_back(mesh.skirtInside[static_cast<size_t>(slot)]);
            widest = std::max(widest, list.slots.size());
            longest = std::max(longest, list.indices.size());
            lists.push_back(std::move(list));
        }
    }
    // Sized for the widest and longest list at the larger vertex of 8 floats, so drawing never has
    // to allocate.
    vertexData.assign(8 * widest, 0.0f);
    keptIndices.assign(longest, 0);
    turnedAway.assign(longest / 3, 0);
    besideFacing.assign(widest, 0);
    beyondOpening.assign(widest, 0);
    vertexCount = count;
    faceCount = mesh.faceCount;
    groupCount = mesh.groupCount;
}

// Needs two passes: a turned-away triangle may share a corner with a facing one that comes later
// in the list, so every corner must be marked before any triangle is dropped.
size_t DrawPlan::keepFacing(const float* position, const std::vector<int32_t>& slots, const float* eye,
                           uint32_t* indices, size_t indexCount) {
    // sin^2 of the angle from edge-on within which a triangle counts as
    // facing the eye (about 3 degrees).
    constexpr float edgeOn = 0.003f;
    const float ex = eye[0], ey = eye[1], ez = eye[2];
    uint8_t* const away = turnedAway.data();
    uint8_t* const beside = besideFacing.data();
    const size_t triangles = indexCount / 3;
    // Clears the marks of the group drawn before. turnedAway needs no clearing, as each entry is
    // written before it is read.
    std::fill(beside, beside + slots.size(), uint8_t{0});
    for (size_t t = 0; t < triangles; ++t) {
        const uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        const float* a = position + 4 * static_cast<size_t>(slots[i0]);
        const float* b = position + 4 * static_cast<size_t>(slots[i1]);
        const float* c = position + 4 * static_cast<size_t>(slots[i2]);
        const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float dx = ex - a[0], dy = ey - a[1], dz = ez - a[2];
        // The corners are drawn clockwise seen from outside: n points out.
        const float facing = nx * dx + ny * dy + nz * dz;
        // Comparing squares avoids normalising, and the sign test restores what squaring loses.
        // With n = (1, 0, -0.05) and d = (0, 0, 10), facing is -0.5 and 0.25 does not exceed about
        // 0.3, so the triangle counts as facing. So does a zero-area one, whose facing is 0.
        const bool turned =
            facing < 0.0f && facing * facing > edgeOn * (nx * nx + ny * ny + nz * nz) * (dx * dx + dy * dy + dz * dz);
        away[t] = turned ? 1 : 0;
        if (!turned) beside[i0] = beside[i1] = beside[i2] = 1;
    }
    size_t kept = 0;
    for (size_t t = 0; t < triangles; ++t) {
        const uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        if (away[t] && !(beside[i0] | beside[i1] | beside[i2])) continue;
        // Writing in place is possible because kept never passes the triangle being read.
        indices[kept++] = i0;
        indices[kept++] = i1;
        indices[kept++] = i2;
    }
    return kept;
}

size_t DrawPlan::keepSeenThroughOpening(const float* position, const std::vector<int32_t>& slots,
                                       const FloorView& floor, uint32_t* indices, size_t indexCount) {
    // The room a hidden triangle keeps from the walls, the floor and the
    // opening's edge (the stage is 2 wide): many depth steps and, on the
    // screen, far more than the graphics library's rounding of an edge.
    constexpr float clearance = 0.05f;
    const float c = floor.cosTurn, s = floor.sinTurn;
    // The eye is turned into the stage's coordinates by the same formula as the vertices below.
    const float ex = c * floor.eye[0] - s * floor.eye[2], ey = floor.eye[1], ez = s * floor.eye[0] + c * floor.eye[2];
    // Only an eye above the floor looks into the shaft through the opening alone.
    if (!(ey > clearance)) return indexCount;
    // Both margins work towards keeping triangles: the walls move inwards and the opening grows.
    const float wall = floor.shaftHalfWidth - clearance, edge = floor.openingHalfWidth + clearance;
    const float bottom = clearance - floor.shaftDepth;
    uint8_t* const beyond = beyondOpening.data();
    const size_t listed = slots.size();
    for (size_t k = 0; k < listed; ++k) {
        const float* p = position + 4 * static_cast<size_t>(slots[k]);
        // The reflection's vertex, mirrored in y as it is drawn.
        const float x = c * p[0] - s * p[2], y = -p[1], z = s * p[0] + c * p[2];
        // A vertex outside the shaft's inner box keeps 0, which alone makes every triangle using
        // it stay.
        uint8_t sides = 0;
        if (std::fabs(x) <= wall && std::fabs(z) <= wall && y <= -clearance && y >= bottom) {
            // Where the line of sight from the eye meets the floor.
            const float t = ey / (ey - y);
            // With the eye at height 4 over x = 0 and a vertex at x = 2, y = -1, t is 0.8 and the
            // line meets the floor at x = 1.6. The divisor exceeds 0.1, since the eye is above
            // 0.05 and the vertex at or below -0.05.
            const float fx = ex + (x - ex) * t, fz = ez + (z - ez) * t;
            sides = static_cast<uint8_t>((fx > edge ? 1 : 0) | (fx < -edge ? 2 : 0) | (fz > edge ? 4 : 0) |
                                         (fz < -edge ? 8 : 0));
        }
        beyond[k] = sides;
    }
    size_t kept = 0;
    for (size_t k = 0; k < indexCount; k += 3) {
        const uint32_t i0 = indices[k], i1 = indices[k + 1], i2 = indices[k + 2];
        // One common side is required: corners with 1, 5 and 1 share side 1 and are dropped, while
        // 1, 1 and 4 share none and stay, as the triangle may show across the opening's corner.
        if ((beyond[i0] & beyond[i1] & beyond[i2]) != 0) continue;
        indices[kept++] = i0;
        indices[kept++] = i1;
        indices[kept++] = i2;
    }
    return kept;
}

void DrawPlan::drawGroup(const VertexStore& store, int32_t group, int32_t mode, bool reflected,
                         const ClothShading& cloth, const float* eye, const FloorView* floor) {
    const TriangleList& list = lists[2 * static_cast<size_t>(group) + (reflected ? 1 : 0)];
    const float* const position = store.positionArray;
    const uint32_t* indices = list.indices.data();
    size_t indexCount = list.indices.size();
    if (reflected) {
        // A triangle whose first emitted corner lies above the mirror's reach
        // is left out entirely.
        uint32_t* kept = keptIndices.data();
        for (size_t k = 0; k < indexCount; k += 3) {
            if (position[4 * static_cast<size_t>(list.slots[indices[k]]) + 1] > 2.0f) continue;
            *kept++ = indices[k];
            *kept++ = indices[k + 1];
            *kept++ = indices[k + 2];
        }
        indices = keptIndices.data();
        indexCount = static_cast<size_t>(kept - keptIndices.data());
    }
    if (eye != nullptr) {
        // The direct list is copied first because keepFacing edits in place and the compiled list
        // must survive for later frames. The reflection's is already a copy.
        if (indices != keptIndices.data()) std::copy(indices, indices + indexCount, keptIndices.data());
        indices = keptIndices.data();
        indexCount = keepFacing(position, list.slots, eye, keptIndices.data(), indexCount);
    }
    if (reflected && floor != nullptr) {
        // After keepFacing, whose rule looks at every facing triangle.
        indexCount = keepSeenThroughOpening(position, list.slots, *floor, keptIndices.data(), indexCount);
    }
    if (indexCount == 0) return;

    const float* const shade = store.shadeArray;
    const float* const texCoord = store.texCoordArray;
    float* out = vertexData.data();
    const size_t listed = list.slots.size();
    const uint8_t* const inside = cloth.insideInShadow && !list.inside.empty() ? list.inside.data() : nullptr;
    const float least = cloth.leastShade;
    // Gathers every listed vertex, even those whose triangles were dropped, because the indices
    // count places in the full list.
    for (size_t k = 0; k < listed; ++k) {
        const size_t s = static_cast<size_t>(list.slots[k]);
        const int32_t vertexMode = list.eyes ? (list.secondEye[k] ? secondEyeMode : firstEyeMode) : mode;
        // The inside's 0 bypasses leastShade, so the lining gets the full shadow colour even when
        // the rest of the skirt has a higher floor.
        const float vertexShade = inside != nullptr && inside[k] ? 0.0f : std::max(shade[s], least);
        out = writeDrawnVertex(out, vertexMode, reflected, vertexShade, texCoord + 2 * s, position + 4 * s);
    }

    // Eye triangles always carry texture coordinates (their own modes).
    const bool textured = list.eyes || mode != 0;
    // The format must agree with what writeDrawnVertex wrote: 8 floats with texture coordinates, 6
    // without. Stride 0 means tightly packed, so one list cannot mix the two.
    gl::interleavedArrays(textured ? gl::T2F_C3F_V3F : gl::C3F_V3F, 0, vertexData.data());
    gl::drawElements(gl::TRIANGLES, static_cast<int>(indexCount), gl::UNSIGNED_INT, indices);
    // interleavedArrays switched these arrays on; switching them off keeps later drawing from
    // reading vertexData through them.
    gl::disableClientState(gl::VERTEX_ARRAY);
    gl::disableClientState(gl::COLOR_ARRAY);
    gl::disableClientState(gl::TEXTURE_COORD_ARRAY);
}

}  // namespace qx
