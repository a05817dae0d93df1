#include "mesh/frame_plan.h"

#include <algorithm>
#include <utility>

#include "mesh/character_mesh.h"
#include "mesh/loop_weights.h"

namespace qx {

namespace {

void collectLeaves(const SubdivTriangle& t, std::vector<const SubdivTriangle*>& leaves) {
    if (t.isLeaf) {
        leaves.push_back(&t);
        return;
    }
    collectLeaves(*t.child1, leaves);
    collectLeaves(*t.child0, leaves);
    collectLeaves(*t.child2, leaves);
    collectLeaves(*t.childCentre, leaves);
}

}  // namespace

void FramePlan::clear() {
    steps.clear();
    leafCorners.clear();
    leafNormals.clear();
    faceStart.clear();
    faceLeaves.clear();
    vertexCount = -1;
    faceCount = -1;
}

bool FramePlan::matches(const CharacterMesh& mesh) const {
    return vertexCount == mesh.vertexStore.meshVertexCount && faceCount == mesh.faceCount;
}

void FramePlan::compile(const CharacterMesh& mesh) {
    clear();
    const VertexStore& store = mesh.vertexStore;
    const int32_t count = store.meshVertexCount;
    MeshVertex* const* records = store.meshVertices;

    int32_t deepest = 0;
    for (int32_t s = 0; s < count; ++s) deepest = std::max(deepest, records[s]->level);

    // The same walks as computeDeltas and applyDeltas, keeping only the
    // vertices whose rule writes a delta.
    for (int32_t level = 0; level < deepest && level < MeshVertex::levelCount; ++level) {
        Step step;
        step.neighbourStart.push_back(0);
        int32_t s = 0;
        for (; s < count && records[s]->level <= level; ++s) {
            const MeshVertex* v = records[s];
            const int32_t n = v->neighbourCount;
            if (n <= 0 || n > MeshVertex::neighbourCapacity) continue;
            bool complete = true;
            for (int32_t i = 0; i < n && complete; ++i) complete = v->neighbours[level][i] != nullptr;
            if (!complete) continue;
            const float d = loopCentreWeight(n);
            step.vertexSlots.push_back(s);
            step.centreWeights.push_back(d);
            step.divisors.push_back(d + static_cast<float>(n));
            for (int32_t i = 0; i < n; ++i) step.neighbourSlots.push_back(v->neighbours[level][i]->slot);
            step.neighbourStart.push_back(static_cast<int32_t>(step.neighbourSlots.size()));
        }
        for (; s < count && records[s]->level == level + 1; ++s) {
            const MeshVertex* v = records[s];
            if (!v->edgeEnds[0] || !v->edgeEnds[1]) continue;
            const bool both = v->opposites[0] && v->opposites[1];
            step.edgeSlots.push_back(s);
            step.edgeCorners.push_back(v->edgeEnds[0]->slot);
            step.edgeCorners.push_back(v->edgeEnds[1]->slot);
            step.edgeCorners.push_back(both ? v->opposites[0]->slot : -1);
            step.edgeCorners.push_back(both ? v->opposites[1]->slot : -1);
        }
        int32_t end = 0;
        while (end < count && records[end]->level <= level + 1) ++end;
        step.applyEnd = end;
        steps.push_back(std::move(step));
    }

    std::vector<const SubdivTriangle*> leaves;
    for (int32_t f = 0; f < mesh.faceCount; ++f) collectLeaves(mesh.faces[f], leaves);
    std::vector<std::pair<const Vector3*, int32_t>> byNormal;
    for (size_t k = 0; k < leaves.size(); ++k) {
        const SubdivTriangle* t = leaves[k];
        leafCorners.push_back(t->corner0->slot);
        leafCorners.push_back(t->corner1->slot);
        leafCorners.push_back(t->corner2->slot);
        byNormal.emplace_back(&t->faceNormal, static_cast<int32_t>(k));
    }
    std::sort(byNormal.begin(), byNormal.end());
    leafNormals.assign(leaves.size(), Vector3{});

    faceStart.push_back(0);
    for (int32_t s = 0; s < count; ++s) {
        const MeshVertex* v = records[s];
        for (int32_t i = 0; i < v->faceNormalCount; ++i) {
            const auto found = std::lower_bound(byNormal.begin(), byNormal.end(),
                                                std::make_pair(v->faceNormals[i], int32_t{-1}));
            // Face normals only ever come from leaves; anything else means the
            // topology is not the one compiled, and the plan is not used.
            if (found == byNormal.end() || found->first != v->faceNormals[i]) {
                clear();
                return;
            }
            faceLeaves.push_back(found->second);
        }
        faceStart.push_back(static_cast<int32_t>(faceLeaves.size()));
    }
    vertexCount = count;
    faceCount = mesh.faceCount;
}

void FramePlan::smooth(VertexStore& store, int32_t level) const {
    const Step& step = steps[static_cast<size_t>(level)];
    const float* const position = store.positionArray;
    float* const delta = store.deltaArray;

    const size_t vertices = step.vertexSlots.size();
    for (size_t k = 0; k < vertices; ++k) {
        const int32_t s = step.vertexSlots[k];
        const float* p = position + 4 * s;
        const float d = step.centreWeights[k];
        float sx = d * p[0], sy = d * p[1], sz = d * p[2];
        const int32_t end = step.neighbourStart[k + 1];
        for (int32_t i = step.neighbourStart[k]; i < end; ++i) {
            const float* q = position + 4 * step.neighbourSlots[static_cast<size_t>(i)];
            sx += q[0];
            sy += q[1];
            sz += q[2];
        }
        const float divisor = step.divisors[k];
        float* out = delta + 4 * s;
        out[0] = sx / divisor - p[0];
        out[1] = sy / divisor - p[1];
        out[2] = sz / divisor - p[2];
    }

    const size_t edges = step.edgeSlots.size();
    const int32_t* corners = step.edgeCorners.data();
    for (size_t k = 0; k < edges; ++k, corners += 4) {
        const int32_t s = step.edgeSlots[k];
        const float* p = position + 4 * s;
        const float* e0 = position + 4 * corners[0];
        const float* e1 = position + 4 * corners[1];
        float* out = delta + 4 * s;
        if (corners[2] >= 0) {
            const float* o0 = position + 4 * corners[2];
            const float* o1 = position + 4 * corners[3];
            for (int c = 0; c < 3; ++c)
                out[c] = (6.0f * e0[c] + 6.0f * e1[c] + 2.0f * o0[c] + 2.0f * o1[c]) * 0.0625f - p[c];
        } else {
            for (int c = 0; c < 3; ++c) out[c] = (e0[c] + e1[c]) * 0.5f - p[c];
        }
    }

    store.applyDeltasBelow(step.applyEnd);
}

void FramePlan::updateNormals(CharacterMesh& mesh) const {
    VertexStore& store = mesh.vertexStore;
    const float* const position = store.positionArray;
    const size_t leafCount = leafNormals.size();
    const int32_t* corner = leafCorners.data();
    for (size_t k = 0; k < leafCount; ++k, corner += 3) {
        const float* p0 = position + 4 * corner[0];
        const float* p1 = position + 4 * corner[1];
        const float* p2 = position + 4 * corner[2];
        const float ax = p2[0] - p0[0], ay = p2[1] - p0[1], az = p2[2] - p0[2];
        const float bx = p1[0] - p0[0], by = p1[1] - p0[1], bz = p1[2] - p0[2];
        Vector3& n = leafNormals[k];
        n.x = ay * bz - az * by;
        n.y = az * bx - ax * bz;
        n.z = ax * by - ay * bx;
    }

    float* const normal = store.normalArray;
    float* const shade = store.shadeArray;
    for (int32_t s = 0; s < vertexCount; ++s) {
        const int32_t begin = faceStart[static_cast<size_t>(s)], end = faceStart[static_cast<size_t>(s) + 1];
        if (end > begin) {
            float sx = 0.0f, sy = 0.0f, sz = 0.0f;
            for (int32_t i = begin; i < end; ++i) {
                const Vector3& n = leafNormals[static_cast<size_t>(faceLeaves[static_cast<size_t>(i)])];
                sx += n.x;
                sy += n.y;
                sz += n.z;
            }
            normaliseInto(sx, sy, sz, normal + 3 * s);
        }
        shade[s] = shadeOf(normal + 3 * s);
    }
}

}  // namespace qx
