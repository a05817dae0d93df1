#include "skirt_cracks.h"

#include <algorithm>

namespace qx::tool {

namespace {

// A crack is a hole, not a region of the picture: bigger dark areas (the
// background between the legs, seen under the hem) are never enclosed by the
// skirt alone anyway, and this bound keeps the search local.
const int maxCrackPixels = 4000;
// Share of the pixels around a dark run that must be the skirt's white.
const int enclosedPercent = 85;

}  // namespace

bool isDarkPixel(const unsigned char* p) {
    return std::max({p[0], p[1], p[2]}) <= 48;
}

// Lit white only: the grey of the skirt turning away from the light, down to
// the dark line of its folded hem, is shading, not a hole.
bool isSkirtPixel(const unsigned char* p) {
    const int hi = std::max({p[0], p[1], p[2]});
    const int lo = std::min({p[0], p[1], p[2]});
    return lo >= 128 && hi - lo <= 12;
}

std::vector<SkirtCrack> findSkirtCracks(const unsigned char* rgba, int width, int height) {
    std::vector<SkirtCrack> cracks;
    if (width <= 2 || height <= 2) return cracks;
    const size_t count = static_cast<size_t>(width) * height;
    // 0 unvisited, 1 in the current run, 2 done.
    std::vector<unsigned char> state(count, 0);
    std::vector<int> run, around, stack;
    std::vector<unsigned char> ringMark(count, 0);
    auto pixel = [&](int i) { return rgba + 4 * static_cast<size_t>(i); };
    for (int start = 0; start < static_cast<int>(count); ++start) {
        if (state[start] != 0 || !isDarkPixel(pixel(start))) continue;
        run.clear();
        around.clear();
        stack.assign(1, start);
        state[start] = 1;
        bool open = false;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            run.push_back(i);
            const int x = i % width, y = i / width;
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                open = true;
                continue;
            }
            const int next[4] = {i - 1, i + 1, i - width, i + width};
            for (int n : next) {
                if (state[n] != 0) continue;
                if (isDarkPixel(pixel(n))) {
                    state[n] = 1;
                    stack.push_back(n);
                } else if (!ringMark[n]) {
                    ringMark[n] = 1;
                    around.push_back(n);
                }
            }
        }
        for (int i : run) state[i] = 2;
        int skirt = 0;
        for (int n : around) {
            ringMark[n] = 0;
            if (isSkirtPixel(pixel(n))) ++skirt;
        }
        if (open || static_cast<int>(run.size()) > maxCrackPixels || around.empty() ||
            skirt * 100 < enclosedPercent * static_cast<int>(around.size()))
            continue;
        SkirtCrack crack;
        crack.pixels = static_cast<int>(run.size());
        crack.left = width;
        crack.top = height;
        for (int i : run) {
            const int x = i % width, y = i / width;
            crack.left = std::min(crack.left, x);
            crack.right = std::max(crack.right, x);
            crack.top = std::min(crack.top, y);
            crack.bottom = std::max(crack.bottom, y);
        }
        cracks.push_back(crack);
    }
    return cracks;
}

}  // namespace qx::tool
