// No allocation from one frame to the next. A program of its own, since it
// replaces the global allocation functions to count their calls.
#include <atomic>
#include <cstdlib>
#include <new>

#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"
#include "tests/mesh/frame_fixture.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace qx {
namespace {

TEST(FrameAllocation, NothingIsAllocatedFromFrameToFrame) {
    CharacterMesh mesh;
    test::buildMixedMesh(mesh);
    Skeleton skeleton;
    skeleton.bindVertices(mesh.vertexStore);
    auto frame = [&](int n) {
        for (int b = 0; b < 20; ++b) skeleton.bones[b].matrix.loadTranslate(0.01f * n, 0.02f * b, 0.0f);
        morphWeights[3] = 0.1f * n;
        mesh.morphVertices();
        mesh.skinVertices();
        mesh.refineVertices(1);
        mesh.updateNormals();
        // The parts' drawing too (no context: the graphics calls do nothing),
        // with and without the reflection.
        for (const char* part : {"body", "legs", "skirt", "clothes", "face", "eye"}) {
            for (int mirrored : {0, 1}) {
                reflectionPass = mirrored;
                mesh.drawGroups(part, 1);
            }
        }
        reflectionPass = 0;
    };
    frame(0);
    const long before = allocations.load();
    for (int n = 1; n <= 10; ++n) frame(n);
    const long during = allocations.load() - before;
    morphWeights[3] = 0.0f;
    EXPECT_EQ(during, 0);
}

}  // namespace
}  // namespace qx
