#include "hair/hair_ribbon.h"

#include <cmath>
#include <cstdio>

#include "window/gl_api.h"
#include "window/system.h"

namespace qx {

namespace {

// The chain bends towards this constant pull; it never changes, but every
// rebuild writes it again so the shape depends on nothing but the anchors.
constexpr float pullY = -9.8f;

// Straight down: the direction given to a segment that has none of its own
// (see rebuild).
constexpr Vector4 hangingDirection{0.0f, -1.0f, 0.0f, 0.0f};

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

float* writeVertex(float* out, const Vector4& normal, float u, float v, const Vector4& position) {
    *out++ = u;
    *out++ = v;
    *out++ = normal.x;
    *out++ = normal.y;
    *out++ = normal.z;
    *out++ = position.x;
    *out++ = position.y;
    *out++ = position.z;
    return out;
}

// Per segment i, (left(i), left(i+1), right(i)) and (right(i), left(i+1),
// right(i+1)), both wound the same way; node n's left edge point is vertex
// 2n, its right one 2n + 1.
struct SegmentIndices {
    unsigned list[6 * (HairRibbon::nodesPerRibbon - 1)];
    SegmentIndices() {
        for (unsigned i = 0; i + 1 < HairRibbon::nodesPerRibbon; ++i) {
            const unsigned corners[6] = {2 * i, 2 * i + 2, 2 * i + 1, 2 * i + 1, 2 * i + 2, 2 * i + 3};
            for (unsigned k = 0; k < 6; ++k) list[6 * i + k] = corners[k];
        }
    }
};
const SegmentIndices segmentIndices;

}  // namespace

HairRibbon::HairRibbon()
    : nodeCount(nodesPerRibbon),
      edgePoints(new Vector4[2 * nodesPerRibbon]()),
      texCoords(new float[4 * nodesPerRibbon]()),
      pull(new Vector4[nodesPerRibbon]()),
      directions(new Vector4[nodesPerRibbon]()),
      segmentNormals(new Vector4[nodesPerRibbon]()),
      nodeNormals(new Vector4[nodesPerRibbon]()),
      drawnVertices(new float[2 * 8 * nodesPerRibbon]()),
      segmentLength(0.0f) {
    // Each ribbon shows its own vertical strip, 0.6 wide, of the hair texture.
    const float offset = static_cast<float>((systemRandom() % 1000) * 0.0004);
    std::printf("left=%f\n", offset);
    for (int32_t i = 0; i < nodeCount; ++i) {
        const float v = 0.97f * static_cast<float>(i) / static_cast<float>(nodeCount - 1);
        texCoords[4 * i + 0] = offset;
        texCoords[4 * i + 1] = v;
        texCoords[4 * i + 2] = offset + 0.6f;
        texCoords[4 * i + 3] = v;
    }
    setAnchors(Vector4{0.0f, 0.0f, -0.2f, 1.0f}, Vector4{0.2f, 0.0f, -0.2f, 1.0f},
               Vector4{0.2f, 0.2f, 0.0f, 1.0f});
}

HairRibbon::~HairRibbon() {
    delete[] edgePoints;
    delete[] texCoords;
    delete[] pull;
    delete[] directions;
    delete[] segmentNormals;
    delete[] nodeNormals;
    delete[] drawnVertices;
}

void HairRibbon::setAnchors(const Vector4& leftPoint, const Vector4& rightPoint, const Vector4& tipPoint) {
    restLeft = Vector4{leftPoint.x, leftPoint.y, leftPoint.z, 1.0f};
    restRight = Vector4{rightPoint.x, rightPoint.y, rightPoint.z, 1.0f};
    restTip = Vector4{tipPoint.x, tipPoint.y, tipPoint.z, 1.0f};
    tip.x = tipPoint.x;
    tip.y = tipPoint.y;
    tip.z = tipPoint.z;
    left(0) = restLeft;
    right(0) = restRight;
    rebuild();
}

void HairRibbon::followMatrix(const Matrix4& m) {
    m.transform(restLeft, left(0));
    m.transform(restRight, right(0));
    m.transform(restTip, tip);
    rebuild();
}

void HairRibbon::rebuild() {
    const int32_t n = nodeCount;
    for (int32_t i = 0; i < n; ++i) pull[i] = Vector4{0.0f, pullY, 0.0f, 0.0f};

    const Vector4& root0 = left(0);
    const Vector4& root1 = right(0);
    const float dx = tip.x - (root0.x + root1.x) * 0.5f;
    const float dy = tip.y - (root0.y + root1.y) * 0.5f;
    const float dz = tip.z - (root0.z + root1.z) * 0.5f;
    const float reach = length3(dx, dy, dz);
    // A tip on the midpoint of the root edge (reach 0) gives no direction to
    // leave in. The ribbon then has length 0 and collapses onto its root
    // edge; it hangs straight down so that every direction stays a unit
    // vector instead of 0/0.
    if (reach > 0.0f) {
        directions[0] = Vector4{dx / reach, dy / reach, dz / reach, 0.0f};
    } else {
        directions[0] = hangingDirection;
    }

    // The whole ribbon is 2.6 times the distance to the tip anchor, and the
    // longer it is the more each segment turns downwards.
    segmentLength = 2.6f * reach / static_cast<float>(n - 1);
    const float bend = 2.0f * (1.4225f / static_cast<float>(n)) * 2.6f * reach;

    // The last node's direction is never needed: no segment leaves the tip.
    for (int32_t i = 1; i < n - 1; ++i) {
        const Vector4& d = directions[i - 1];
        const float x = d.x + bend * pull[i - 1].x;
        const float y = d.y + bend * pull[i - 1].y;
        const float z = d.z + bend * pull[i - 1].z;
        const float len = length3(x, y, z);
        // Only a segment pointing straight up whose pull exactly cancels it
        // sums to zero; it continues straight down, as the pull would turn it.
        if (len > 0.0f) {
            directions[i] = Vector4{x / len, y / len, z / len, 0.0f};
        } else {
            directions[i] = hangingDirection;
        }
    }

    // Every node's edge is the root edge moved along the chain, so the strip
    // keeps the width and orientation of its root.
    for (int32_t i = 1; i < n; ++i) {
        const Vector4& d = directions[i - 1];
        for (int side = 0; side < 2; ++side) {
            const Vector4& prev = edgePoints[2 * (i - 1) + side];
            Vector4& cur = edgePoints[2 * i + side];
            cur.x = prev.x + d.x * segmentLength;
            cur.y = prev.y + d.y * segmentLength;
            cur.z = prev.z + d.z * segmentLength;
            cur.w = prev.w;
        }
    }

    // A segment with no area (zero length, a zero-width root, or a root edge
    // along the chain) has no direction across it: unitNormal gives the zero
    // vector, so it is drawn unlit rather than with NaN normals.
    for (int32_t i = 0; i < n - 1; ++i) {
        const Vector4& l0 = left(i);
        const Vector4& l1 = left(i + 1);
        const Vector4& r0 = right(i);
        const Vector4 along{l0.x - l1.x, l0.y - l1.y, l0.z - l1.z, 0.0f};
        const Vector4 across{l0.x - r0.x, l0.y - r0.y, l0.z - r0.z, 0.0f};
        unitNormal(along, across, segmentNormals[i]);
    }

    // Inner nodes average their two segments and are deliberately left
    // shorter than 1 where the strip bends: the graphics library never
    // renormalises them, so bends light a little darker.
    nodeNormals[0] = segmentNormals[0];
    nodeNormals[n - 1] = segmentNormals[n - 2];
    for (int32_t i = 1; i < n - 1; ++i) {
        const Vector4& a = segmentNormals[i - 1];
        const Vector4& b = segmentNormals[i];
        nodeNormals[i] = Vector4{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f,
                                 (a.w + b.w) * 0.5f};
    }
}

int32_t HairRibbon::drawnNodes() const { return nodeCount < nodesPerRibbon ? nodeCount : nodesPerRibbon; }

void HairRibbon::writeNodes(float* out, int32_t nodes) const {
    for (int32_t i = 0; i < nodes; ++i) {
        const float* t = texCoords + 4 * i;
        out = writeVertex(out, nodeNormals[i], t[0], t[1], left(i));
        out = writeVertex(out, nodeNormals[i], t[2], t[3], right(i));
    }
}

int32_t HairRibbon::writeBatch(float* out, uint32_t* indices, uint32_t first) const {
    const int32_t nodes = drawnNodes();
    if (nodes < 2) return 0;
    writeNodes(out, nodes);
    const int32_t listed = 6 * (nodes - 1);
    for (int32_t k = 0; k < listed; ++k) indices[k] = segmentIndices.list[k] + first;
    return 2 * nodes;
}

void HairRibbon::draw() const {
    const int32_t nodes = drawnNodes();
    if (nodes < 2) return;
    writeNodes(drawnVertices, nodes);
    gl::interleavedArrays(gl::T2F_N3F_V3F, 0, drawnVertices);
    gl::drawElements(gl::TRIANGLES, 6 * (nodes - 1), gl::UNSIGNED_INT, segmentIndices.list);
    gl::disableClientState(gl::VERTEX_ARRAY);
    gl::disableClientState(gl::NORMAL_ARRAY);
    gl::disableClientState(gl::TEXTURE_COORD_ARRAY);
}

}  // namespace qx
