/*
 * Reads a PNG through libpng's simplified API in two steps: the header is checked for format and
 * size first, and only then are the pixels decoded and packed into words. Every failure is
 * reported and returns an image with side 0 and no words.
 */
#include "assets/tool/png_image.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace qx::tool {

PixelImage readPngImage(const std::string& path, int32_t side, Diagnostics& diagnostics) {
    PixelImage image;
    png_image png;
    // libpng requires the structure to be zeroed and its version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        diagnostics.report(path, 0, std::string("not a readable PNG file (") + png.message + ")");
        return image;
    }
    const bool rgba = png.format == PNG_FORMAT_RGBA;
    if (!rgba || png.width != static_cast<png_uint_32>(side) || png.height != static_cast<png_uint_32>(side)) {
        char rule[128];
        std::snprintf(rule, sizeof rule, "image must be %dx%d 8-bit RGBA (it is %ux%u%s)", side, side,
                      static_cast<unsigned>(png.width), static_cast<unsigned>(png.height),
                      rgba ? "" : ", not 8-bit RGBA");
        diagnostics.report(path, 0, rule);
        png_image_free(&png);
        return image;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(side) * side * 4);
    // A row stride of 0 means tightly packed rows, which matches the buffer of side * side * 4
    // bytes.
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        diagnostics.report(path, 0, std::string("PNG data cannot be read (") + png.message + ")");
        png_image_free(&png);
        return image;
    }
    image.side = side;
    image.words.resize(static_cast<size_t>(side) * side);
    for (size_t n = 0; n < image.words.size(); ++n) {
        const unsigned char* p = &bytes[4 * n];
        // Bytes 10 20 30 ff (hex) become 0xff302010. The casts come before the shifts because an
        // alpha of 128 or more shifted by 24 would overflow a signed int.
        image.words[n] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    return image;
}

}  // namespace qx::tool
