// A small anti-aliased RGB raster for the pose sheet: thick lines, discs,
// convex polygons, a tiny block font, and PNG output.
#pragma once

#include <string>
#include <vector>

namespace qx::tools {

struct Rgb {
    float r, g, b;
};

class StickCanvas {
public:
    StickCanvas(int width, int height, Rgb background);

    void line(float x0, float y0, float x1, float y1, float radius, Rgb colour, float opacity = 1.0f);
    void disc(float x, float y, float radius, Rgb colour, float opacity = 1.0f);
    void ring(float x, float y, float radius, float thickness, Rgb colour);
    // Convex polygon given by n corners (x, y pairs) in either winding.
    void polygon(const float* xy, int n, Rgb colour, float opacity);
    void rect(int x0, int y0, int x1, int y1, Rgb colour);
    // Upper-case letters, digits and a little punctuation, 3x5 cells scaled.
    void text(int x, int y, const std::string& s, int scale, Rgb colour);
    bool savePng(const char* path) const;

    int width() const { return width_; }
    int height() const { return height_; }

private:
    void blend(int x, int y, Rgb c, float a);

    int width_, height_;
    std::vector<Rgb> pixels_;
};

}  // namespace qx::tools
