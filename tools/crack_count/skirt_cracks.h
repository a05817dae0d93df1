// Finds cracks in the dancer's skirt in a rendered frame: small runs of dark
// pixels (the black background, or a black-shaded back face) that the
// skirt's white encloses on every side. Used by crack_count on rendered
// frames and by the preview tool's pose check.
#pragma once

#include <cstdint>
#include <vector>

namespace qx::tool {

struct SkirtCrack {
    int pixels = 0;           // dark pixels in the crack
    int left = 0, top = 0;    // bounding box, inclusive
    int right = 0, bottom = 0;
};

// rgba: width x height pixels, four bytes each, rows in either order.
std::vector<SkirtCrack> findSkirtCracks(const unsigned char* rgba, int width, int height);

// A pixel dark enough to be the background or a shadow-coloured face.
bool isDarkPixel(const unsigned char* p);
// A pixel of the skirt's lit white: a light grey.
bool isSkirtPixel(const unsigned char* p);

}  // namespace qx::tool
