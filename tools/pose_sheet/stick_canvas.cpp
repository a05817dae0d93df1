/*
 * Draws each shape by visiting the pixels of its bounding box, measuring how far each pixel centre
 * lies from the shape and turning that distance into a coverage between 0 and 1, which gives soft
 * edges. Text and rectangles are the exception and have hard edges. All drawing ends in blend,
 * which clips to the canvas and mixes into one float buffer, so later calls cover earlier ones and
 * the order of calls matters. Bytes appear only in savePng, which leaves the buffer as it is.
 */
#include "stick_canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qx::tools {

namespace {

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// 3x5 glyphs, one row per 3 bits, top row first.
struct Glyph {
    char c;
    // The bit worth 4 is the left column, 2 the middle, 1 the right. 'L' is 4, 4, 4, 4, 7: a left
    // stroke over a full bottom row.
    unsigned char rows[5];
};

constexpr Glyph glyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}},
    {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}},
    {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}},
    {'-', {0, 0, 7, 0, 0}}, {'.', {0, 0, 0, 0, 2}}, {',', {0, 0, 0, 2, 4}}, {'/', {1, 1, 2, 4, 4}},
    {'+', {0, 2, 7, 2, 0}}, {'!', {2, 2, 2, 0, 2}}, {'(', {1, 2, 2, 2, 1}}, {')', {4, 2, 2, 2, 4}},
    {':', {0, 2, 0, 2, 0}}, {'=', {0, 7, 0, 7, 0}}, {'\'', {2, 2, 0, 0, 0}},
};

// Folds ASCII lower case to upper before a linear search. Characters without an entry, the space
// among them, give nullptr, which text draws as a gap.
const Glyph* findGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : glyphs) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

}  // namespace

StickCanvas::StickCanvas(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, background) {}

// Pixels outside the canvas are dropped here, so shapes may hang over an edge and callers need no
// clipping of their own.
void StickCanvas::blend(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || a <= 0) return;
    Rgb& p = pixels_[static_cast<size_t>(y) * width_ + x];
    // Moves each channel the fraction a of the way to the new colour: 0.97 towards 0.15 at a = 0.5
    // gives 0.56.
    p.r += (c.r - p.r) * a;
    p.g += (c.g - p.g) * a;
    p.b += (c.b - p.b) * a;
}

void StickCanvas::line(float x0, float y0, float x1, float y1, float radius, Rgb colour, float opacity) {
    // The box is a pixel wider than the radius because the soft edge reaches half a pixel beyond
    // it.
    const int bx0 = static_cast<int>(std::floor(std::min(x0, x1) - radius - 1));
    const int bx1 = static_cast<int>(std::ceil(std::max(x0, x1) + radius + 1));
    const int by0 = static_cast<int>(std::floor(std::min(y0, y1) - radius - 1));
    const int by1 = static_cast<int>(std::ceil(std::max(y0, y1) + radius + 1));
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    for (int y = by0; y <= by1; ++y) {
        for (int x = bx0; x <= bx1; ++x) {
            const float px = x + 0.5f - x0, py = y + 0.5f - y0;
            // The nearest point of the segment, as a fraction of its length. Clamping rounds the
            // ends, and a zero-length segment keeps t at 0 instead of dividing by zero.
            const float t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0.0f;
            const float d = std::hypot(px - dx * t, py - dy * t);
            // With radius 2 a centre 1.5 away is fully covered, 2.0 half covered and 2.5 not at
            // all.
            blend(x, y, colour, clamp01(radius + 0.5f - d) * opacity);
        }
    }
}

void StickCanvas::disc(float x, float y, float radius, Rgb colour, float opacity) {
    line(x, y, x, y, radius, colour, opacity);
}

// The thickness counts to each side of the radius, so a thickness of 1 gives a band about two
// pixels wide.
void StickCanvas::ring(float cx, float cy, float radius, float thickness, Rgb colour) {
    for (int y = static_cast<int>(cy - radius - thickness - 1); y <= cy + radius + thickness + 1; ++y) {
        for (int x = static_cast<int>(cx - radius - thickness - 1); x <= cx + radius + thickness + 1; ++x) {
            const float d = std::fabs(std::hypot(x + 0.5f - cx, y + 0.5f - cy) - radius);
            blend(x, y, colour, clamp01(thickness + 0.5f - d));
        }
    }
}

void StickCanvas::polygon(const float* xy, int n, Rgb colour, float opacity) {
    float minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
    float area = 0;
    for (int i = 0; i < n; ++i) {
        minX = std::min(minX, xy[2 * i]);
        maxX = std::max(maxX, xy[2 * i]);
        minY = std::min(minY, xy[2 * i + 1]);
        maxY = std::max(maxY, xy[2 * i + 1]);
        const int j = (i + 1) % n;
        // Sums twice the signed area. Only its sign is used, to make the edge distances below
        // positive inside for either winding.
        area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    const float sign = area < 0 ? -1.0f : 1.0f;
    for (int y = static_cast<int>(minY) - 1; y <= maxY + 1; ++y) {
        for (int x = static_cast<int>(minX) - 1; x <= maxX + 1; ++x) {
            float inside = 1e9f;
            for (int i = 0; i < n; ++i) {
                const int j = (i + 1) % n;
                const float ex = xy[2 * j] - xy[2 * i], ey = xy[2 * j + 1] - xy[2 * i + 1];
                const float len = std::hypot(ex, ey);
                // Two equal neighbouring corners form an edge without direction, and dividing by
                // its length would fail.
                if (len == 0) continue;
                // The cross product over the edge length is the distance to the edge's line. The
                // smallest one over all edges decides, which holds only for convex shapes.
                const float d = sign * (ex * (y + 0.5f - xy[2 * i + 1]) - ey * (x + 0.5f - xy[2 * i])) / len;
                inside = std::min(inside, d);
            }
            blend(x, y, colour, clamp01(inside + 0.5f) * opacity);
        }
    }
}

// x1 and y1 are exclusive, so rectangles that share a border value do not overlap.
void StickCanvas::rect(int x0, int y0, int x1, int y1, Rgb colour) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) blend(x, y, colour, 1.0f);
    }
}

void StickCanvas::text(int x, int y, const std::string& s, int scale, Rgb colour) {
    for (char c : s) {
        const Glyph* g = findGlyph(c);
        if (g) {
            for (int r = 0; r < 5; ++r) {
                for (int k = 0; k < 3; ++k) {
                    // 4 >> k tests the left column first, matching the bit order of the glyph
                    // rows.
                    if (g->rows[r] & (4 >> k)) rect(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, colour);
                }
            }
        }
        // Three columns and one of spacing: at scale 2 each character takes 8 pixels, whether it
        // has a glyph or not.
        x += 4 * scale;
    }
}

bool StickCanvas::savePng(const char* path) const {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns non-zero;
    // the structs and the file are released before giving up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(width_) * 3);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Rgb& p = pixels_[static_cast<size_t>(y) * width_ + x];
            // Clamping comes before the conversion so that no channel wraps round in the byte; 0.5
            // becomes 128.
            row[3 * x] = static_cast<unsigned char>(std::lround(clamp01(p.r) * 255));
            row[3 * x + 1] = static_cast<unsigned char>(std::lround(clamp01(p.g) * 255));
            row[3 * x + 2] = static_cast<unsigned char>(std::lround(clamp01(p.b) * 255));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

}  // namespace qx::tools
