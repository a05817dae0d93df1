#include "mesh/frame_plan.h"

#include <algorithm>
#include <utility>

#include "math/float4.h"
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

// Sums of W vectors read through a slot list, added in list order to a start.
template <int W>
struct FixedWidth {
    static Float4 sum(Float4 start, const float* base, const int32_t* reads, int32_t) {
        for (int i = 0; i < W; ++i) start = start + load4(base + 4 * reads[i]);
        return start;
    }
};
struct AnyWidth {
    static Float4 sum(Float4 start, const float* base, const int32_t* reads, int32_t width) {
        for (int32_t i = 0; i < width; ++i) start = start + load4(base + 4 * reads[i]);
        return start;
    }
};

template <typename Adder, typename List, typename Body>
void walkWith(const List& list, const float* base, Body& body) {
    const size_t count = list.slots.size();
    const int32_t width = list.width;
    const int32_t* reads = list.reads.data();
    for (size_t k = 0; k < count; ++k, reads += width) {
        const int32_t* const these = reads;
        body(list.slots[k], [base, these, width](Float4 start) { return Adder::sum(start, base, these, width); });
    }
}

// Calls body(slot, sumFrom) for every slot of the list, where sumFrom(start)
// adds the vectors the slot reads to start. A fixed count per list lets
// the common counts run without a loop of their own.
template <typename List, typename Body>
void walkByWidth(const List& list, const float* base, Body body) {
    switch (list.width) {
        case 3: walkWith<FixedWidth<3>>(list, base, body); break;
        case 4: walkWith<FixedWidth<4>>(list, base, body); break;
        case 5: walkWith<FixedWidth<5>>(list, base, body); break;
        case 6: walkWith<FixedWidth<6>>(list, base, body); break;
        case 7: walkWith<FixedWidth<7>>(list, base, body); break;
        case 8: walkWith<FixedWidth<8>>(list, base, body); break;
        default: walkWith<AnyWidth>(list, base, body); break;
    }
}

// The list whose reads (access(list)) have the given width, made (in
// ascending width) when missing.
template <typename List, typename Access>
List& listOfWidth(std::vector<List>& lists, int32_t width, Access access) {
    for (List& list : lists)
        if (access(list).width == width) return list;
    List made;
    access(made).width = width;
    auto at = std::find_if(lists.begin(), lists.end(), [&](List& l) { return access(l).width > width; });
    return *lists.insert(at, std::move(made));
}

}  // namespace

void FramePlan::clear() {
    steps.clear();
    moved.clear();
    leafCorners.clear();
    leafNormals.clear();
    normalLeaves.clear();
    normalSums.clear();
    hasLeaves.clear();
    blockHasLeaflessVertex.clear();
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

    // The same walks as computeDeltas and applyDeltas: the vertices whose
    // rule writes a delta, and the others that the step applies.
    size_t mostMoved = 0;
    for (int32_t level = 0; level < deepest && level < MeshVertex::levelCount; ++level) {
        Step step;
        int32_t s = 0;
        for (; s < count && records[s]->level <= level; ++s) {
            const MeshVertex* v = records[s];
            const int32_t n = v->neighbourCount;
            bool complete = n > 0 && n <= MeshVertex::neighbourCapacity;
            for (int32_t i = 0; i < n && complete; ++i) complete = v->neighbours[level][i] != nullptr;
            if (!complete) {
                step.restingSlots.push_back(s);
                continue;
            }
            VertexRule& rule =
                listOfWidth(step.vertexRules, n, [](VertexRule& r) -> auto& { return r.neighbours; });
            rule.centreWeight = loopCentreWeight(n);
            rule.divisor = rule.centreWeight + static_cast<float>(n);
            rule.neighbours.slots.push_back(s);
            for (int32_t i = 0; i < n; ++i) rule.neighbours.reads.push_back(v->neighbours[level][i]->slot);
            ++step.movedCount;
        }
        for (; s < count && records[s]->level == level + 1; ++s) {
            const MeshVertex* v = records[s];
            if (!v->edgeEnds[0] || !v->edgeEnds[1]) {
                step.restingSlots.push_back(s);
                continue;
            }
            const bool both = v->opposites[0] && v->opposites[1];
            step.edgeSlots.push_back(s);
            step.edgeCorners.push_back(v->edgeEnds[0]->slot);
            step.edgeCorners.push_back(v->edgeEnds[1]->slot);
            step.edgeCorners.push_back(both ? v->opposites[0]->slot : -1);
            step.edgeCorners.push_back(both ? v->opposites[1]->slot : -1);
            ++step.movedCount;
        }
        // Slots of a level up to level + 1 after the first finer one (the
        // store keeps ascending levels, so none in practice) are applied too.
        for (; s < count && records[s]->level <= level + 1; ++s) step.restingSlots.push_back(s);
        mostMoved = std::max(mostMoved, static_cast<size_t>(step.movedCount));
        steps.push_back(std::move(step));
    }
    moved.assign(4 * mostMoved, 0.0f);

    std::vector<const SubdivTriangle*> leaves;
    for (int32_t f = 0; f < mesh.faceCount; ++f) collectLeaves(mesh.faces[f], leaves);
    std::vector<std::pair<const Vector3*, int32_t>> byNormal;
    for (size_t k = 0; k < leaves.size(); ++k) byNormal.emplace_back(&leaves[k]->faceNormal, static_cast<int32_t>(k));
    std::sort(byNormal.begin(), byNormal.end());

    // The leaves are numbered in the order the vertex normals first read
    // them, so that summing walks them nearly in sequence; a leaf no vertex
    // reads is left out (nothing of a frame uses its normal).
    std::vector<int32_t> renumbered(leaves.size(), -1);
    int32_t kept = 0;
    hasLeaves.assign(static_cast<size_t>(count), 0);
    for (int32_t s = 0; s < count; ++s) {
        const MeshVertex* v = records[s];
        if (v->faceNormalCount <= 0) continue;
        FixedReads& list = listOfWidth(normalLeaves, v->faceNormalCount, [](FixedReads& r) -> auto& { return r; });
        list.slots.push_back(s);
        for (int32_t i = 0; i < v->faceNormalCount; ++i) {
            const auto found = std::lower_bound(byNormal.begin(), byNormal.end(),
                                                std::make_pair(v->faceNormals[i], int32_t{-1}));
            // Face normals only ever come from leaves; anything else means the
            // topology is not the one compiled, and the plan is not used.
            if (found == byNormal.end() || found->first != v->faceNormals[i]) {
                clear();
                return;
            }
            int32_t& number = renumbered[static_cast<size_t>(found->second)];
            if (number < 0) {
                number = kept++;
                const SubdivTriangle* t = leaves[static_cast<size_t>(found->second)];
                leafCorners.push_back(t->corner0->slot);
                leafCorners.push_back(t->corner1->slot);
                leafCorners.push_back(t->corner2->slot);
            }
            list.reads.push_back(number);
        }
        hasLeaves[static_cast<size_t>(s)] = 1;
    }
    leafNormals.assign(4 * static_cast<size_t>(kept), 0.0f);
    normalSums.assign(4 * static_cast<size_t>(count), 0.0f);
    blockHasLeaflessVertex.assign(static_cast<size_t>(count / 4), 0);
    for (int32_t s = 0; s < count / 4 * 4; ++s)
        if (!hasLeaves[static_cast<size_t>(s)]) blockHasLeaflessVertex[static_cast<size_t>(s / 4)] = 1;
    vertexCount = count;
    faceCount = mesh.faceCount;
}

void FramePlan::smooth(VertexStore& store, int32_t level) const {
    const Step& step = steps[static_cast<size_t>(level)];
    float* const position = store.positionArray;

    // Every moved vertex's new position, p + (rule - p) as applying its delta
    // gives it, computed from the positions before the step into `moved`
    // and written back once all are known. x, y and z are lanes 0..2, each
    // with the scalar rule's operations in its order; lane 3 is never stored.
    float* out = moved.data();
    for (const VertexRule& rule : step.vertexRules) {
        const Float4 d = splat4(rule.centreWeight), divisor = splat4(rule.divisor);
        walkByWidth(rule.neighbours, position, [&](int32_t s, auto sumFrom) {
            const Float4 p = load4(position + 4 * s);
            store4(out, p + (sumFrom(d * p) / divisor - p));
            out += 4;
        });
    }
    const size_t edges = step.edgeSlots.size();
    const int32_t* corners = step.edgeCorners.data();
    const Float4 six = splat4(6.0f), two = splat4(2.0f), sixteenth = splat4(0.0625f), half = splat4(0.5f);
    for (size_t k = 0; k < edges; ++k, corners += 4, out += 4) {
        const Float4 p = load4(position + 4 * step.edgeSlots[k]);
        const Float4 e0 = load4(position + 4 * corners[0]);
        const Float4 e1 = load4(position + 4 * corners[1]);
        if (corners[2] >= 0) {
            const Float4 o0 = load4(position + 4 * corners[2]);
            const Float4 o1 = load4(position + 4 * corners[3]);
            store4(out, p + ((six * e0 + six * e1 + two * o0 + two * o1) * sixteenth - p));
        } else {
            store4(out, p + ((e0 + e1) * half - p));
        }
    }

    const float* in = moved.data();
    for (const VertexRule& rule : step.vertexRules)
        for (const int32_t s : rule.neighbours.slots) {
            store3(position + 4 * s, load4(in));
            in += 4;
        }
    for (const int32_t s : step.edgeSlots) {
        store3(position + 4 * s, load4(in));
        in += 4;
    }
    // The others' deltas are zero (every step leaves them so).
    const Float4 zero = zero4();
    for (const int32_t s : step.restingSlots) store3(position + 4 * s, load4(position + 4 * s) + zero);
}

void FramePlan::updateNormals(CharacterMesh& mesh) const {
    VertexStore& store = mesh.vertexStore;
    const float* const position = store.positionArray;

    // The leaves' cross products, x, y, z in lanes 0..2:
    // (ay bz - az by, az bx - ax bz, ax by - ay bx).
    const size_t leafCount = leafCorners.size() / 3;
    const int32_t* corner = leafCorners.data();
    float* leafNormal = leafNormals.data();
    for (size_t k = 0; k < leafCount; ++k, corner += 3, leafNormal += 4) {
        const Float4 p0 = load4(position + 4 * corner[0]);
        const Float4 a = load4(position + 4 * corner[2]) - p0;
        const Float4 b = load4(position + 4 * corner[1]) - p0;
        store4(leafNormal, rotateYzx(a) * rotateZxy(b) - rotateZxy(a) * rotateYzx(b));
    }

    // Per vertex the sum of its leaves' normals, in its own order from zero.
    float* const sum = normalSums.data();
    const Float4 zero = zero4();
    for (const FixedReads& list : normalLeaves)
        walkByWidth(list, leafNormals.data(), [&](int32_t s, auto sumFrom) { store4(sum + 4 * s, sumFrom(zero)); });

    // Unit normals and shading values four vertices at a time (lane i holds
    // vertex s + i); blocks with a vertex that has no leaves keep its normal
    // and go one by one, as does the tail.
    float* const normal = store.normalArray;
    float* const shade = store.shadeArray;
    const Float4 lightX = splat4(lightDirection.x), lightY = splat4(lightDirection.y), lightZ = splat4(lightDirection.z);
    const Float4 knee = splat4(0.8f), squeeze = splat4(0.7f);
    int32_t s = 0;
    for (; s + 4 <= vertexCount; s += 4) {
        if (blockHasLeaflessVertex[static_cast<size_t>(s / 4)]) {
            for (int32_t i = s; i < s + 4; ++i) normaliseAndShade(i, normal, shade);
            continue;
        }
        Float4 x = load4(sum + 4 * s), y = load4(sum + 4 * s + 4), z = load4(sum + 4 * s + 8), w = load4(sum + 4 * s + 12);
        transpose4(x, y, z, w);
        const Float4 length = sqrt4(x * x + y * y + z * z);
        const Float4 positive = greater4(length, zero);
        const Float4 nx = select4(positive, x / length, zero);
        const Float4 ny = select4(positive, y / length, zero);
        const Float4 nz = select4(positive, z / length, zero);
        Float4 light = nx * lightX + ny * lightY + nz * lightZ;
        light = select4(less4(light, knee), knee - (knee - light) * squeeze, light);
        store4(shade + s, light);
        Float4 v0 = nx, v1 = ny, v2 = nz, v3 = zero;
        transpose4(v0, v1, v2, v3);
        float* out = normal + 3 * s;
        // Each store's fourth lane is overwritten by the next vertex's x.
        store4(out, v0);
        store4(out + 3, v1);
        store4(out + 6, v2);
        store3(out + 9, v3);
    }
    for (; s < vertexCount; ++s) normaliseAndShade(s, normal, shade);
}

void FramePlan::normaliseAndShade(int32_t s, float* normal, float* shade) const {
    if (hasLeaves[static_cast<size_t>(s)]) {
        const float* n = normalSums.data() + 4 * s;
        normaliseInto(n[0], n[1], n[2], normal + 3 * s);
    }
    shade[s] = shadeOf(normal + 3 * s);
}

}  // namespace qx
