// Loop's vertex and edge rules and the smoothing steps that apply them level
// by level over the store's slots.
#include <cmath>

#include "mesh/loop_weights.h"
#include "mesh/vertex_store.h"

namespace qx {

namespace {

struct LoopCentreWeights {
    float d[MeshVertex::neighbourCapacity + 1];
    LoopCentreWeights() {
        d[0] = 0.0f;
        for (int32_t n = 1; n <= MeshVertex::neighbourCapacity; ++n) {
            // t is at most 0.625, so 1 - alpha stays above 0.23. For n = 6 the cosine is about
            // 0.5, giving t = 0.5, alpha = 0.625 and d = 6 * 0.625 / 0.375 = 10.
            double t = 0.375 + 0.25 * std::cos(6.28318 / n);
            double alpha = t * t + 0.375;
            d[n] = static_cast<float>(n * alpha / (1.0 - alpha));
        }
    }
};

const LoopCentreWeights centreWeights;

}  // namespace

float loopCentreWeight(int32_t n) {
    return n >= 1 && n <= MeshVertex::neighbourCapacity ? centreWeights.d[n] : 0.0f;
}

// The move waits in delta, so vertices handled later still read the old position. An early return
// leaves delta as it was.
void MeshVertex::vertexRule(int32_t ruleLevel) {
    const int32_t n = neighbourCount;
    if (n <= 0 || n > neighbourCapacity || ruleLevel < 0 || ruleLevel >= levelCount) return;
    MeshVertex* const* table = neighbours[ruleLevel];
    const float d = centreWeights.d[n];
    const float px = position[0], py = position[1], pz = position[2];
    float sx = d * px, sy = d * py, sz = d * pz;
    for (int32_t i = 0; i < n; ++i) {
        const MeshVertex* e = table[i];
        if (!e) return;  // the table in use is shorter than the count
        const float* q = e->position;
        sx += q[0];
        sy += q[1];
        sz += q[2];
    }
    // The centre weighs d and each neighbour 1: for n = 6 that is 10/16 and 1/16.
    const float weight = d + static_cast<float>(n);
    delta[0] = sx / weight - px;
    delta[1] = sy / weight - py;
    delta[2] = sz / weight - pz;
}

void MeshVertex::edgeRule() {
    // A midpoint of an edge whose ends are one vertex has no ends to follow:
    // it stays where refinement put it.
    if (!edgeEnds[0] || !edgeEnds[1]) return;
    const float* e0 = edgeEnds[0]->position;
    const float* e1 = edgeEnds[1]->position;
    if (opposites[0] && opposites[1]) {
        const float* o0 = opposites[0]->position;
        const float* o1 = opposites[1]->position;
        // The weights 6, 6, 2 and 2 add up to 16, hence the factor 1/16: 3/8 for each end, 1/8 for
        // each opposite.
        for (int c = 0; c < 3; ++c)
            delta[c] = (6.0f * e0[c] + 6.0f * e1[c] + 2.0f * o0[c] + 2.0f * o1[c]) * 0.0625f - position[c];
    } else {
        for (int c = 0; c < 3; ++c) delta[c] = (e0[c] + e1[c]) * 0.5f - position[c];
    }
}

// Both loops stop at the first slot that does not fit, so slots must be in order of rising level.
// The second loop fills deltas of level + 1, which applyDeltas takes in only when called with
// level + 1.
void VertexStore::computeDeltas(int32_t level) {
    int32_t s = 0;
    for (; s < meshVertexCount && meshVertices[s]->level <= level; ++s) meshVertices[s]->vertexRule(level);
    for (; s < meshVertexCount && meshVertices[s]->level == level + 1; ++s) meshVertices[s]->edgeRule();
}

void VertexStore::applyDeltas(int32_t level) {
    int32_t end = 0;
    while (end < meshVertexCount && meshVertices[end]->level <= level) ++end;
    applyDeltasBelow(end);
}

void VertexStore::applyDeltasBelow(int32_t endSlot) {
    for (int32_t s = 0; s < endSlot; ++s) {
        float* p = positionArray + 4 * s;
        float* d = deltaArray + 4 * s;
        p[0] += d[0];
        p[1] += d[1];
        p[2] += d[2];
        // Without the reset, a vertex that the next step's rules skip would be moved again by the
        // same amount.
        d[0] = d[1] = d[2] = 0.0f;
    }
}

// Also adds the fourth float of each slot, which applyDeltasBelow leaves alone.
void VertexStore::applyAllDeltas() {
    const int32_t n = 4 * meshVertexCount;
    for (int32_t i = 0; i < n; ++i) {
        positionArray[i] += deltaArray[i];
        deltaArray[i] = 0.0f;
    }
}

}  // namespace qx
