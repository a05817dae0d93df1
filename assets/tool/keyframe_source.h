// The keyframe library source and the block built from it: count, 200 rows of
// 75 angles, 200 rows of 15 morph weights, 200 rows of 4 eye offsets.
#pragma once

#include <vector>

#include "assets/tool/diagnostics.h"
#include "assets/tool/text_source.h"

namespace qx::tool {

constexpr int libraryRows = 200;

struct KeyframeLibrary {
    std::vector<float> angles;  // 200 x 75
    std::vector<float> morph;   // 200 x 15
    std::vector<float> eyes;    // 200 x 4
};

// Rows that the source does not list stay neutral: angles 0, weights 0, eyes
// (0.01, 0.51, 0.01, 0.51).
KeyframeLibrary buildKeyframeLibrary(const TextSource& source, Diagnostics& diagnostics);

}  // namespace qx::tool
