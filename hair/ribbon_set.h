// The hair: textured strips that grow from the triangles of a small ribbon
// mesh (read twice, the second time mirrored), follow the head bone every
// frame and hang down in a chain of equal segments.
#pragma once

#include <cstdint>

#include "math/matrix4.h"

namespace qx {

class HairRibbon;

class RibbonSet {
public:
    static constexpr int ribbonCapacity = 200;
    static constexpr int vertexCapacity = 600;

    RibbonSet();
    ~RibbonSet();
    RibbonSet(const RibbonSet&) = delete;
    RibbonSet& operator=(const RibbonSet&) = delete;

    // Reads an unscrambled block of 40-byte text records.
    void loadRibbons(const char* block, int32_t recordCount);
    void followHead(const Matrix4& head);
    void drawAll();

    HairRibbon* ribbons;  // 200, constructed with the set
    int32_t ribbonCount;
    Vector4* vertices;    // 600, zero-filled
    int32_t vertexCount;
};

}  // namespace qx
