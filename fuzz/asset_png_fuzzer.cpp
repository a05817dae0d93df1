// The preparing tool's PNG reader on arbitrary files. Input: byte 0 picks
// the required side (8, 128 or 256), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "assets/tool/png_image.h"
#include "fuzz_support.h"

using namespace qx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    static const int32_t sides[3] = {8, 128, 256};
    const int32_t side = sides[data[0] % 3];
    const std::string path = "fuzz_input.png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    tool::Diagnostics diagnostics;
    const tool::PixelImage image = tool::readPngImage(path, side, diagnostics);
    if (diagnostics.empty()) {
        QX_FUZZ_CHECK(image.side == side);
        QX_FUZZ_CHECK(image.words.size() == static_cast<size_t>(side) * side);
    } else {
        QX_FUZZ_CHECK(image.words.empty());
    }
    return 0;
}
