/*
 * Checks how a square embedded image is unscrambled, given its alpha ramp by row, and recoloured.
 * The tests build their input by xoring one known pixel value with the key of each index, load it
 * through loadEmbedded and compare the resulting bytes. shapeAlpha and scaleColours change the
 * loaded pixels in place, so each case loads a fresh image first.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "scene/texture_image.h"

using namespace qx;

namespace {

// Red goes into the lowest byte, so on a little-endian machine the bytes lie in memory as r, g, b,
// a. Each argument must fit 0..255, or it spills into the next channel.
uint32_t word(unsigned r, unsigned g, unsigned b, unsigned a) { return r | (g << 8) | (b << 16) | (a << 24); }

// An image of `side` rows whose every pixel is (r, g, b, a), stored scrambled.
std::vector<uint32_t> storedImage(int side, uint32_t pixel) {
    std::vector<uint32_t> words(side * side);
    // Xor undoes itself, so loading with the same key for index n gives back the plain pixel.
    for (int n = 0; n < side * side; ++n) words[n] = pixel ^ pixelScrambleKey(n);
    return words;
}

const unsigned char* pixelAt(const TextureImage& image, int row, int column) {
    return image.pixels + 4 * (image.width * row + column);
}

}  // namespace

TEST(TextureImage, UnscramblesACopyAndLeavesTheStoredWordsAlone) {
    std::vector<uint32_t> stored = storedImage(8, word(10, 20, 30, 40));
    const std::vector<uint32_t> before = stored;
    TextureImage image;
    image.loadEmbedded(stored.data(), 8);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 8);
    for (int n = 0; n < 64; ++n) {
        const unsigned char* p = image.pixels + 4 * n;
        EXPECT_EQ(p[0], 10);
        EXPECT_EQ(p[1], 20);
        EXPECT_EQ(p[2], 30);
        EXPECT_EQ(p[3], 40);
    }
    EXPECT_EQ(stored, before);

    // The key depends only on the index, so a second load sees the same data.
    TextureImage again;
    again.loadEmbedded(stored.data(), 8);
    EXPECT_EQ(std::memcmp(image.pixels, again.pixels, 64 * 4), 0);
}

TEST(TextureImage, KeysVaryWithTheIndexAndUndoThemselves) {
    int differing = 0;
    for (int n = 1; n < 256; ++n) differing += pixelScrambleKey(n) != pixelScrambleKey(n - 1);
    // Some of the 255 neighbouring pairs may share a key; a constant key would score 0.
    EXPECT_GT(differing, 200);
    const uint32_t w = 0x12345678u;
    EXPECT_EQ((w ^ pixelScrambleKey(77)) ^ pixelScrambleKey(77), w);
}

TEST(TextureImage, ShapeAlphaPremultipliesAndRampsByRow) {
    struct Case {
        int row;
        unsigned alphaIn;
        unsigned char expected[4];
    };
    const Case cases[] = {
        {10, 128, {100, 50, 25, 255}},   // top half: opaque, colours premultiplied by the old alpha
        {120, 128, {100, 50, 25, 128}},  // last rows keep their alpha
        {64, 0, {0, 0, 0, 226}},         // t = 0.5: 255 * 8/9 over alpha 0
        {63, 0, {0, 0, 0, 255}},
        {115, 255, {200, 100, 50, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> stored = storedImage(128, word(200, 100, 50, c.alphaIn));
        TextureImage image;
        image.loadEmbedded(stored.data(), 128);
        image.shapeAlpha();
        // All pixels start equal, so one column is enough to show the ramp by row.
        const unsigned char* p = pixelAt(image, c.row, 5);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(p[k], c.expected[k]) << "row " << c.row << " channel " << k;
    }
}

TEST(TextureImage, ScaleColoursBoostsRedGreenAndDividesBlue) {
    std::vector<uint32_t> stored = storedImage(2, word(200, 100, 50, 77));
    TextureImage image;
    image.loadEmbedded(stored.data(), 2);
    image.scaleColours(2.5f);
    // Red 200 * 2.5 = 500 stops at 255, green becomes 250, blue 50 / 2.5 = 20, and alpha stays 77.
    const unsigned char* p = pixelAt(image, 1, 1);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 250);
    EXPECT_EQ(p[2], 20);
    EXPECT_EQ(p[3], 77);
}
