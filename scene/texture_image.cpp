/*
 * Decodes a square image of scrambled words into RGBA bytes the object owns, then edits those
 * bytes in place. loadEmbedded comes first; given null data or a side of 0 or less it leaves the
 * image empty, and both editing methods then loop over nothing. The edits accumulate, so repeating
 * one on the same pixels applies it twice.
 */
#include "scene/texture_image.h"

#include <cmath>
#include <cstring>

#include "assets/scramble.h"

namespace qx {

TextureImage::~TextureImage() { delete[] pixels; }

uint32_t pixelScrambleKey(int32_t n) { return assets::pixelKey(n); }

void TextureImage::loadEmbedded(const uint32_t* data, int32_t side) {
    delete[] pixels;
    pixels = nullptr;
    width = height = 0;
    if (!data || side <= 0) return;
    width = height = side;
    const int32_t count = side * side;
    pixels = new unsigned char[static_cast<size_t>(count) * 4];
    for (int32_t i = 0; i < height; ++i) {
        for (int32_t j = 0; j < width; ++j) {
            const int32_t n = width * i + j;
            const uint32_t word = data[n] ^ pixelScrambleKey(n);
            // Little-endian words: the least significant byte is red.
            unsigned char* p = pixels + 4 * n;
            p[0] = static_cast<unsigned char>(word);
            p[1] = static_cast<unsigned char>(word >> 8);
            p[2] = static_cast<unsigned char>(word >> 16);
            p[3] = static_cast<unsigned char>(word >> 24);
        }
    }
}

void TextureImage::shapeAlpha() {
    const float h = static_cast<float>(height);
    for (int32_t i = 0; i < height; ++i) {
        const float t = static_cast<float>(i) / h;
        for (int32_t j = 0; j < width; ++j) {
            unsigned char* p = pixels + 4 * (width * i + j);
            // The stored alpha is read before the ramp replaces it, because both the
            // premultiplication and the ramp need it.
            const float a = p[3];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(std::trunc(p[c] * a / 255.0f));
            if (t < 0.5f) {
                p[3] = 255;
            } else if (t < 0.9f) {
                // s falls from about 0.89 at half height to 0 at 0.9: a stored alpha of 100
                // becomes 237 at the halfway row and stays 100 from 0.9 down.
                const float s = 1.0f - 2.0f * (static_cast<float>(i) / (0.9f * h) - 0.5f);
                p[3] = static_cast<unsigned char>(std::trunc(a + s * (255.0f - a)));
            }
        }
    }
}

void TextureImage::scaleColours(float factor) {
    const int32_t count = width * height;
    for (int32_t n = 0; n < count; ++n) {
        unsigned char* p = pixels + 4 * n;
        // Red and green grow while blue shrinks: at factor 2.5 a value of 200 is capped at 255 in
        // red but drops to 80 in blue.
        const float r = p[0] * factor, g = p[1] * factor;
        p[0] = static_cast<unsigned char>(std::trunc(r < 255.0f ? r : 255.0f));
        p[1] = static_cast<unsigned char>(std::trunc(g < 255.0f ? g : 255.0f));
        p[2] = static_cast<unsigned char>(std::trunc(p[2] / factor));
    }
}

}  // namespace qx
