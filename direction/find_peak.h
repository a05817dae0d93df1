// The greatest element of an array, as the tempo estimate picks its bin.
#pragma once

#include <cstdint>

namespace qx {

struct Peak {
    int32_t index;  // -1 when nothing beats the starting value
    float value;
};

// Starts from -1e10 and walks from index 0; an element replaces the best
// only if it is strictly greater, so ties go to the lower index.
Peak findPeak(const float* values, int32_t count);

}  // namespace qx
