// From the frame the plug-in drew to a frame of the output's size (RGBA, top
// row first), in one of three ways chosen by the two sizes:
// - the same size: nothing to do;
// - exactly N (2 to 4) times the size in each direction (smooth edges):
//   each output pixel is the average of its N x N drawn pixels, taken in
//   linear light, so edges keep their brightness;
// - anything else (the small windows of the lowest levels of detail): scaled
//   bilinearly to the largest size of the same aspect that fits, centred,
//   with black bars on the two other sides.
// The tables are made once; scale() may run on several threads at once.
#pragma once

#include <cstdint>
#include <vector>

namespace qx {

class FrameScaler {
public:
    FrameScaler(int drawnWidth, int drawnHeight, int width, int height);

    bool passesThrough() const { return mode == Mode::same; }
    // The covered area of a fitted frame (the whole frame otherwise).
    int coveredLeft() const { return left; }
    int coveredTop() const { return top; }
    int coveredWidth() const { return coveredW; }
    int coveredHeight() const { return coveredH; }

    void scale(const unsigned char* drawn, unsigned char* out) const;

private:
    enum class Mode { same, average, fit };
    struct Tap {
        uint32_t first, second;  // byte offsets of the two source pixels
        int weight;              // of the second, 0..256
    };

    void average(const unsigned char* drawn, unsigned char* out) const;
    void fit(const unsigned char* drawn, unsigned char* out) const;

    Mode mode = Mode::same;
    int drawnW, drawnH, outW, outH;
    int factor = 1;
    int left = 0, top = 0, coveredW, coveredH;
    std::vector<Tap> columns, rows;       // fit: per covered column and row
    std::vector<uint16_t> toLinear;       // average: 8-bit value to linear light
    std::vector<unsigned char> fromLinear;  // and back (every 16-bit linear value)
};

}  // namespace qx
