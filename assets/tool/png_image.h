// Reading the texture sources: 8-bit RGBA PNG files of a required side,
// turned into little-endian pixel words (red in the lowest byte), top row
// first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/tool/diagnostics.h"

namespace qx::tool {

struct PixelImage {
    int32_t side = 0;
    std::vector<uint32_t> words;
};

PixelImage readPngImage(const std::string& path, int32_t side, Diagnostics& diagnostics);

}  // namespace qx::tool
