/*
 * Chooses the way of scaling once, in the constructor, and builds the tables that way needs;
 * scale() then reads them without changing the object. Averaging sums 16-bit linear values per
 * block and turns the mean back into a byte by lookup. Fitting adds a row's byte offset to a
 * column's to find four source pixels and blends them in integers. Both work on four-byte pixels
 * in rows without padding, in buffers the caller has sized.
 */
#include "app/frame_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {

namespace {

double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Bilinear taps from `to` destination samples over `from` source samples,
// `stride` bytes apart, each weight in 1/256.
template <typename Tap>
void makeTaps(std::vector<Tap>& taps, int from, int to, uint32_t stride) {
    taps.resize(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
        // Lines up pixel centres, so both ends are treated alike. From 2 samples to 4, s is 0
        // (clamped from -0.25), 0.25, 0.75 and 1.25, with weights 0, 64, 192 and 64; in the last
        // both taps are sample 1, so its weight has no effect.
        const float s = std::max(0.0f, (i + 0.5f) * from / to - 0.5f);
        const int a = std::min(static_cast<int>(s), from - 1), b = std::min(a + 1, from - 1);
        taps[i] = Tap{static_cast<uint32_t>(a) * stride, static_cast<uint32_t>(b) * stride,
                      static_cast<int>((s - a) * 256.0f + 0.5f)};
    }
}

}  // namespace

FrameScaler::FrameScaler(int drawnWidth, int drawnHeight, int width, int height)
    : drawnW(drawnWidth), drawnH(drawnHeight), outW(width), outH(height), coveredW(width), coveredH(height) {
    if (drawnW == outW && drawnH == outH) return;
    // The division rounds down, so the products below must confirm an exact multiple: 1930 / 640
    // gives 3, but 3 * 640 is 1920, and that size is fitted instead. The output width must not be
    // 0.
    const int n = drawnW / outW;
    if (n >= 2 && n <= 4 && drawnW == n * outW && drawnH == n * outH) {
        mode = Mode::average;
        factor = n;
        toLinear.resize(256);
        for (int v = 0; v < 256; ++v) toLinear[v] = static_cast<uint16_t>(std::lround(srgbToLinear(v / 255.0) * 65535.0));
        // Each linear value goes back to the nearest 8-bit value, so a
        // uniform area comes out exactly as it went in.
        fromLinear.resize(65536);
        int v = 0;
        // Both tables rise, so v never has to step back and one pass fills everything. toLinear[1]
        // is 20, so 10 still maps to 0 (a tie stays with the lower value) and 11 maps to 1.
        for (int l = 0; l < 65536; ++l) {
            while (v < 255 && l - toLinear[v] > toLinear[v + 1] - l) ++v;
            fromLinear[l] = static_cast<unsigned char>(v);
        }
        return;
    }
    mode = Mode::fit;
    // The largest size of the drawn frame's aspect within the output.
    if (static_cast<int64_t>(outW) * drawnH <= static_cast<int64_t>(outH) * drawnW) {
        coveredW = outW;
        coveredH = std::max(1, static_cast<int>(std::lround(static_cast<double>(outW) * drawnH / drawnW)));
    } else {
        // A 450 x 450 frame in 1920 x 1080 lands here: it covers 1080 x 1080, with bars of 420
        // pixels left and right.
        coveredH = outH;
        coveredW = std::max(1, static_cast<int>(std::lround(static_cast<double>(outH) * drawnW / drawnH)));
    }
    left = (outW - coveredW) / 2;
    top = (outH - coveredH) / 2;
    makeTaps(columns, drawnW, coveredW, 4);
    makeTaps(rows, drawnH, coveredH, static_cast<uint32_t>(drawnW) * 4);
}

void FrameScaler::scale(const unsigned char* drawn, unsigned char* out) const {
    switch (mode) {
    case Mode::same:
        // The caller may pass one buffer as both here; memcpy must not be given overlapping
        // memory.
        if (out != drawn) memcpy(out, drawn, static_cast<size_t>(outW) * outH * 4);
        break;
    case Mode::average:
        average(drawn, out);
        break;
    case Mode::fit:
        fit(drawn, out);
        break;
    }
}

namespace {

// Each output pixel from its n x n block; n is a constant here, so the
// divisions become multiplications.
template <int n>
void averageBlocks(const unsigned char* drawn, int drawnW, unsigned char* out, int outW, int outH, const uint16_t* lin,
                   const unsigned char* fromLinear) {
    // Adding half rounds the mean to the nearest: for n = 3 a sum of 13 gives 1 and 14 gives 2.
    // The largest sum, 16 * 65535, fits 32 bits, and its mean stays within fromLinear.
    constexpr uint32_t count = n * n, half = count / 2;
    const size_t drawnRow = static_cast<size_t>(drawnW) * 4;
    for (int y = 0; y < outH; ++y) {
        const unsigned char* block = drawn + static_cast<size_t>(y) * n * drawnRow;
        unsigned char* o = out + static_cast<size_t>(y) * outW * 4;
        for (int x = 0; x < outW; ++x, block += 4 * n, o += 4) {
            // Most blocks (the background, inside surfaces) are one colour,
            // which is its own average.
            bool uniform = true;
            for (int dy = 0; dy < n && uniform; ++dy) {
                const unsigned char* p = block + dy * drawnRow;
                for (int dx = 0; dx < n; ++dx, p += 4) uniform = uniform && memcmp(p, block, 4) == 0;
            }
            if (uniform) {
                memcpy(o, block, 4);
                continue;
            }
            // Two white and two black pixels sum to 131070, a mean of 32768 that maps back to 188,
            // where averaging the bytes would give 128. Alpha is not light and is averaged as
            // stored.
            uint32_t r = 0, g = 0, b = 0, a = 0;
            for (int dy = 0; dy < n; ++dy) {
                const unsigned char* p = block + dy * drawnRow;
                for (int dx = 0; dx < n; ++dx, p += 4) {
                    r += lin[p[0]];
                    g += lin[p[1]];
                    b += lin[p[2]];
                    a += p[3];
                }
            }
            o[0] = fromLinear[(r + half) / count];
            o[1] = fromLinear[(g + half) / count];
            o[2] = fromLinear[(b + half) / count];
            o[3] = static_cast<unsigned char>((a + half) / count);
        }
    }
}

}  // namespace

void FrameScaler::average(const unsigned char* drawn, unsigned char* out) const {
    switch (factor) {
    case 2: averageBlocks<2>(drawn, drawnW, out, outW, outH, toLinear.data(), fromLinear.data()); break;
    case 3: averageBlocks<3>(drawn, drawnW, out, outW, outH, toLinear.data(), fromLinear.data()); break;
    // The constructor lets 2 to 4 through, so this is 4.
    default: averageBlocks<4>(drawn, drawnW, out, outW, outH, toLinear.data(), fromLinear.data()); break;
    }
}

void FrameScaler::fit(const unsigned char* drawn, unsigned char* out) const {
    const size_t outRow = static_cast<size_t>(outW) * 4;
    // The bars: opaque black.
    static const unsigned char black[4] = {0, 0, 0, 255};
    auto fillBlack = [&](unsigned char* p, size_t pixels) {
        for (size_t i = 0; i < pixels; ++i, p += 4) memcpy(p, black, 4);
    };
    // One direction is always covered in full, so its bars have no pixels and those fills do
    // nothing. Bars and picture together write every output pixel; the buffer needs no clearing.
    fillBlack(out, static_cast<size_t>(top) * outW);
    const int bottom = top + coveredH;
    fillBlack(out + static_cast<size_t>(bottom) * outRow, static_cast<size_t>(outH - bottom) * outW);
    for (int y = 0; y < coveredH; ++y) {
        const Tap& ty = rows[y];
        const unsigned char* upper = drawn + ty.first;
        const unsigned char* lower = drawn + ty.second;
        unsigned char* line = out + static_cast<size_t>(top + y) * outRow;
        fillBlack(line, static_cast<size_t>(left));
        fillBlack(line + static_cast<size_t>(left + coveredW) * 4, static_cast<size_t>(outW - left - coveredW));
        unsigned char* o = line + static_cast<size_t>(left) * 4;
        for (int x = 0; x < coveredW; ++x, o += 4) {
            const Tap& t = columns[x];
            for (int i = 0; i < 4; ++i) {
                // The sideways blends keep their factor of 256, so rounding happens once, after
                // the vertical blend. With above 0, below 255 * 256 and a row weight of 64, the
                // sum is 4177920 + 32768, which shifts down to 64. The largest sum stays far
                // within an int.
                const int above = upper[t.first + i] * (256 - t.weight) + upper[t.second + i] * t.weight;
                const int below = lower[t.first + i] * (256 - t.weight) + lower[t.second + i] * t.weight;
                o[i] = static_cast<unsigned char>((above * (256 - ty.weight) + below * ty.weight + 32768) >> 16);
            }
        }
    }
}

}  // namespace qx
