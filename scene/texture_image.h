// One RGBA texture image (red, green, blue, alpha bytes per pixel, first row
// at t = 0), unscrambled from the embedded data into storage of its own.
#pragma once

#include <cstdint>

namespace qx {

class TextureImage {
public:
    TextureImage() = default;
    ~TextureImage();
    TextureImage(const TextureImage&) = delete;
    TextureImage& operator=(const TextureImage&) = delete;

    // Copies side*side stored pixel words and unscrambles the copy; the
    // embedded data itself stays untouched, so every start sees it intact.
    void loadEmbedded(const uint32_t* data, int32_t side);
    // Premultiplies colours by alpha, then ramps alpha by row: opaque in the
    // top half, fading in towards the original alpha up to 0.9 of the height.
    void shapeAlpha();
    void scaleColours(float factor);

    int32_t width = 0;
    int32_t height = 0;
    unsigned char* pixels = nullptr;  // width * height * 4 bytes, owned
};

// The key that a stored pixel word at index n is XORed with.
uint32_t pixelScrambleKey(int32_t n);

}  // namespace qx
