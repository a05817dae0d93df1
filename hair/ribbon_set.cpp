#include "hair/ribbon_set.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "window/gl_api.h"
#include "window/system.h"

namespace qx {

namespace {

int32_t loadedCount(int32_t count) {
    if (count < 0) return 0;
    return count < RibbonSet::ribbonCapacity ? count : RibbonSet::ribbonCapacity;
}

}  // namespace

RibbonSet::RibbonSet()
    : ribbons(nullptr), ribbonCount(0), vertices(nullptr), vertexCount(0), batchVertices(nullptr),
      batchIndices(nullptr) {
    vertices = new Vector4[vertexCapacity]();
    batchVertices = new float[static_cast<size_t>(ribbonCapacity) * HairRibbon::batchVertices * 8];
    batchIndices = new uint32_t[static_cast<size_t>(ribbonCapacity) * HairRibbon::batchIndices];
    // Every ribbon draws its texture offset now, loaded or not, in index order.
    ribbons = new HairRibbon[ribbonCapacity];
}

RibbonSet::~RibbonSet() {
    delete[] batchIndices;
    delete[] batchVertices;
    delete[] vertices;
    delete[] ribbons;
}

void RibbonSet::loadRibbons(const char* block, int32_t recordCount) {
    if (!block) return;
    for (int pass = 0; pass < 2; ++pass) {
        const bool mirrored = pass == 1;
        // Face numbers of either pass count from that pass's first vertex.
        const int32_t base = vertexCount;
        for (int32_t r = 0; r < recordCount; ++r) {
            const char* text = block + static_cast<std::ptrdiff_t>(recordSize) * r;
            // A line must end inside its own record; reading on would run
            // into the next record or past the block.
            const char* end = static_cast<const char*>(std::memchr(text, 0, recordSize));
            if (!end) {
                std::printf("ribbon record %d not terminated\n", r);
                continue;
            }
            // The numbers start at the third character; a shorter line has none.
            const char* numbers = end - text >= 2 ? text + 2 : end;
            if (text[0] == 'v') {
                loadVertex(numbers, r, mirrored);
            } else if (text[0] == 'f') {
                loadFace(numbers, r, mirrored, base);
            }
        }
    }
}

void RibbonSet::loadVertex(const char* numbers, int32_t record, bool mirrored) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // An unreadable coordinate counts as 0 and the vertex is still stored, so
    // that the faces after it keep referring to the vertices they name.
    if (std::sscanf(numbers, "%f%f%f", &x, &y, &z) != 3) {
        std::printf("ribbon record %d: bad vertex\n", record);
    }
    if (vertexCount >= vertexCapacity) {
        std::printf("ribbon vertex qty exceeded\n");
        return;
    }
    // The file's z axis is our up axis and its y axis our negated z; the
    // second pass mirrors x. The fourth component stays as allocated.
    Vector4& v = vertices[vertexCount];
    v.x = mirrored ? -x : x;
    v.y = z;
    v.z = -y;
    ++vertexCount;
}

void RibbonSet::loadFace(const char* numbers, int32_t record, bool mirrored, int32_t base) {
    int i1 = 0, i2 = 0, i3 = 0;
    if (std::sscanf(numbers, "%d%d%d", &i1, &i2, &i3) != 3) {
        std::printf("ribbon record %d: bad face\n", record);
        return;
    }
    if (i2 == i1 || i2 == i3) {
        std::printf("yikes\n");
        fatalError("Error loading mesh--face shares a vertex");
    }
    // Vertex numbers count from 1 within the pass; only vertices already
    // stored by this pass can be named.
    const int32_t available = vertexCount - base;
    const auto stored = [available](int i) { return i >= 1 && i <= available; };
    if (!stored(i1) || !stored(i2) || !stored(i3)) {
        std::printf("ribbon face %d %d %d: no such vertex\n", i1, i2, i3);
        return;
    }
    if (ribbonCount >= ribbonCapacity) {
        std::printf("ribbon qty exceeded\n");
        return;
    }

    // Mirroring reverses the winding; swapping the second and third corners
    // restores it.
    const int32_t k1 = i1 - 1 + base;
    const int32_t k2 = (mirrored ? i3 : i2) - 1 + base;
    const int32_t k3 = (mirrored ? i2 : i3) - 1 + base;
    ++ribbonCount;
    HairRibbon& ribbon = ribbons[ribbonCount - 1];
    std::printf("%d %d %d\t", k2, k3, k1);

    const Vector4& v1 = vertices[k1];
    const Vector4& v2 = vertices[k2];
    const Vector4& v3 = vertices[k3];
    const float d23 = distance(v2, v3);
    const float d12 = distance(v1, v2);
    const float d13 = distance(v1, v3);

    // The shortest edge is the root and the opposite corner the tip; walking
    // k1 -> k2 -> k3, the left root comes just before the tip.
    const Vector4* leftRoot;
    const Vector4* rightRoot;
    const Vector4* tipPoint;
    if (d23 < d12 && d23 < d13) {
        leftRoot = &v3, rightRoot = &v2, tipPoint = &v1;
    } else if (d12 < d23 && d12 < d13) {
        leftRoot = &v2, rightRoot = &v1, tipPoint = &v3;
    } else if (d13 < d23 && d13 < d12) {
        leftRoot = &v1, rightRoot = &v3, tipPoint = &v2;
    } else if (d23 <= d12 && d23 <= d13) {
        // No strictly shortest edge: the first of the tied edges, in the
        // order tested above, becomes the root.
        leftRoot = &v3, rightRoot = &v2, tipPoint = &v1;
    } else if (d12 <= d13) {
        leftRoot = &v2, rightRoot = &v1, tipPoint = &v3;
    } else {
        // Also where a distance is not a number and nothing compares.
        leftRoot = &v1, rightRoot = &v3, tipPoint = &v2;
    }
    std::printf("lengths %f \t %f \t %f \n", d23, d12, d13);
    ribbon.setAnchors(*leftRoot, *rightRoot, *tipPoint);
}

void RibbonSet::followHead(const Matrix4& head) {
    const int32_t count = loadedCount(ribbonCount);
    for (int32_t i = 0; i < count; ++i) ribbons[i].followMatrix(head);
}

void RibbonSet::drawAll() {
    const int32_t count = loadedCount(ribbonCount);
    if (!drawAsOneBatch) {
        for (int32_t i = 0; i < count; ++i) ribbons[i].draw();
        return;
    }
    uint32_t vertexTotal = 0;
    size_t listed = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t written = ribbons[i].writeBatch(batchVertices + 8 * static_cast<size_t>(vertexTotal),
                                                      batchIndices + listed, vertexTotal);
        if (written == 0) continue;
        vertexTotal += static_cast<uint32_t>(written);
        listed += static_cast<size_t>(3 * (written - 2));
    }
    if (listed == 0) return;
    gl::interleavedArrays(gl::T2F_N3F_V3F, 0, batchVertices);
    gl::drawElements(gl::TRIANGLES, static_cast<int>(listed), gl::UNSIGNED_INT, batchIndices);
    gl::disableClientState(gl::VERTEX_ARRAY);
    gl::disableClientState(gl::NORMAL_ARRAY);
    gl::disableClientState(gl::TEXTURE_COORD_ARRAY);
}

}  // namespace qx
