// The hair: textured strips that grow from the triangles of a small ribbon
// mesh (read twice, the second time mirrored), follow the head bone every
// frame and hang down in a chain of equal segments.
#pragma once

#include <cstdint>

#include "hair/hair_ribbon.h"
#include "math/matrix4.h"

namespace qx {

class RibbonSet {
public:
    static constexpr int ribbonCapacity = 200;
    static constexpr int vertexCapacity = 600;
    static constexpr int recordSize = 40;  // one zero-terminated line per record

    RibbonSet();
    ~RibbonSet();
    RibbonSet(const RibbonSet&) = delete;
    RibbonSet& operator=(const RibbonSet&) = delete;

    // Reads an unscrambled block of 40-byte text records twice: as stored,
    // then mirrored across x = 0, so every face yields a ribbon on each side.
    void loadRibbons(const char* block, int32_t recordCount);
    // Moves the loaded ribbons with the head bone's matrix.
    void followHead(const Matrix4& head);
    // Draws the loaded ribbons in index order. As one batch (the default),
    // the ribbons' vertices gathered into one array and their triangles into
    // one index list, in the same order: the graphics library gets the same
    // triangles with the same corners, in one draw instead of one per ribbon.
    // Off, every ribbon is its own batch (HairRibbon::draw).
    void drawAll();
    bool drawAsOneBatch = true;

    HairRibbon* ribbons;  // 200, constructed with the set
    int32_t ribbonCount;
    Vector4* vertices;    // 600, zero-filled
    int32_t vertexCount;

private:
    float* batchVertices;    // ribbonCapacity batches of HairRibbon::batchVertices, 8 floats each
    uint32_t* batchIndices;  // ribbonCapacity batches of HairRibbon::batchIndices

    void loadVertex(const char* numbers, int32_t record, bool mirrored);
    void loadFace(const char* numbers, int32_t record, bool mirrored, int32_t base);
};

}  // namespace qx
