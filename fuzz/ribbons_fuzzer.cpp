// The ribbon loader on arbitrary 40-byte records, then one frame of
// following the head and drawing into a recorder (no GL context needed).
//
// A face whose second vertex number equals its first or third ends the
// process by design (log file, exit status 1); such inputs are rejected
// before loading, with the loader's own reading of a record, so that the
// fuzzer explores everything else.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "hair/ribbon_set.h"
#include "window/gl_api.h"

using namespace qx;

namespace {

bool endsTheProcess(const char* block, int32_t recordCount) {
    for (int32_t r = 0; r < recordCount; ++r) {
        const char* text = block + static_cast<std::ptrdiff_t>(RibbonSet::recordSize) * r;
        const char* end = static_cast<const char*>(std::memchr(text, 0, RibbonSet::recordSize));
        if (!end || text[0] != 'f') continue;
        const char* numbers = end - text >= 2 ? text + 2 : end;
        int i1 = 0, i2 = 0, i3 = 0;
        if (std::sscanf(numbers, "%d%d%d", &i1, &i2, &i3) == 3 && (i2 == i1 || i2 == i3)) return true;
    }
    return false;
}

bool finite(const Vector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t recordCount = static_cast<int32_t>(size / RibbonSet::recordSize);
    // An exact-size copy, so that any read past the last record is caught.
    std::vector<char> block(data, data + static_cast<size_t>(recordCount) * RibbonSet::recordSize);
    if (endsTheProcess(block.data(), recordCount)) return -1;

    RibbonSet set;
    set.loadRibbons(block.data(), recordCount);
    QX_FUZZ_CHECK(set.ribbonCount >= 0 && set.ribbonCount <= RibbonSet::ribbonCapacity);
    QX_FUZZ_CHECK(set.vertexCount >= 0 && set.vertexCount <= RibbonSet::vertexCapacity);

    // Loaded ribbons from finite anchors keep finite edge points.
    for (int32_t i = 0; i < set.ribbonCount; ++i) {
        const HairRibbon& ribbon = set.ribbons[i];
        if (!finite(ribbon.restLeft) || !finite(ribbon.restRight) || !finite(ribbon.restTip)) continue;
        bool anchorsSmall = true;
        for (const Vector4* p : {&ribbon.restLeft, &ribbon.restRight, &ribbon.restTip})
            anchorsSmall = anchorsSmall && std::fabs(p->x) < 1e6f && std::fabs(p->y) < 1e6f && std::fabs(p->z) < 1e6f;
        if (!anchorsSmall) continue;
        for (int32_t n = 0; n < ribbon.nodeCount; ++n) {
            QX_FUZZ_CHECK(finite(ribbon.left(n)));
            QX_FUZZ_CHECK(finite(ribbon.right(n)));
        }
    }

    Matrix4 head;
    head.loadRotate(0.3f, 0, 1, 0);
    set.followHead(head);
    gl::Recorder recorder;
    gl::setRecorder(&recorder);
    set.drawAll();
    gl::setRecorder(nullptr);
    return 0;
}
