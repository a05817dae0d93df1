#include "direction/find_peak.h"

namespace qx {

Peak findPeak(const float* values, int32_t count) {
    // An empty array (or one holding nothing above -1e10) has no peak: index
    // -1 rather than an index the caller could read past the end with.
    Peak best{-1, -1e10f};
    for (int32_t i = 0; i < count; ++i) {
        if (values[i] > best.value) best = Peak{i, values[i]};
    }
    return best;
}

}  // namespace qx
