// Per-frame cost of the hair without drawing: every ribbon of a full set
// follows the head and rebuilds its chain.
#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "hair/ribbon_set.h"

namespace {

// 100 faces, each on three vertices of its own around the head: with the
// mirrored pass they fill all 200 ribbons.
std::vector<char> fullRibbonBlock() {
    std::vector<char> block;
    auto add = [&block](const char* line) {
        size_t at = block.size();
        block.resize(at + qx::RibbonSet::recordSize, '\0');
        std::memcpy(block.data() + at, line, std::strlen(line));  // snprintf kept it under 40
    };
    char line[40];
    for (int f = 0; f < 100; ++f) {
        const float x = 0.02f * static_cast<float>(f % 10);
        const float y = 0.03f * static_cast<float>(f / 10);
        std::snprintf(line, sizeof line, "v %.3f %.3f 1.6", x, y);
        add(line);
        std::snprintf(line, sizeof line, "v %.3f %.3f 1.6", x + 0.05f, y);
        add(line);
        std::snprintf(line, sizeof line, "v %.3f %.3f 1.2", x + 0.1f, y + 0.1f);
        add(line);
    }
    for (int f = 0; f < 100; ++f) {
        std::snprintf(line, sizeof line, "f %d %d %d", 3 * f + 1, 3 * f + 2, 3 * f + 3);
        add(line);
    }
    return block;
}

void followHeadFullSet(benchmark::State& state) {
    static qx::RibbonSet set;
    if (set.ribbonCount == 0) {
        std::vector<char> block = fullRibbonBlock();
        set.loadRibbons(block.data(), static_cast<int32_t>(block.size() / qx::RibbonSet::recordSize));
    }
    if (set.ribbonCount != qx::RibbonSet::ribbonCapacity) {
        state.SkipWithError("ribbon block did not fill the set");
        return;
    }
    qx::Matrix4 head;
    float angle = 0.0f;
    for (auto _ : state) {
        head.loadRotate(angle, 0, 1, 0);
        head.translate(0.0f, 0.01f * angle, 0.0f);
        set.followHead(head);
        benchmark::DoNotOptimize(set.ribbons[199].edgePoints[48]);
        benchmark::ClobberMemory();
        angle += 0.001f;
    }
    state.SetItemsProcessed(state.iterations() * set.ribbonCount);
}

}  // namespace

BENCHMARK(followHeadFullSet);
