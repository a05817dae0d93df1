// A hundred Init / Render / Quit cycles of each of the five modules in one
// loading of the library, the way a user flips between modules in a player:
// every start of a module draws the same first frame as its earlier starts
// (where the host can fix the clock and the seed), the texture objects do
// not pile up, and the process's memory stays where it settled.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#include "host_driver.h"

#if defined(__SANITIZE_ADDRESS__)
#define QX_RESTART_UNDER_ASAN 1
#endif

namespace qx::test {
namespace {

#ifdef QX_RESTART_UNDER_ASAN
constexpr int cycles = 12;
#else
constexpr int cycles = 100;
#endif
constexpr int modules = 5;
constexpr int framesPerRun = 3;

// The next texture name the running module's context would hand out: it
// stays the same from start to start unless texture objects pile up.
GLuint nextTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glDeleteTextures(1, &name);
    return name;
}

int differingPixels(const Frame& a, const Frame& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) n += std::memcmp(&a.rgba[i], &b.rgba[i], 3) != 0;
    return n;
}

TEST(RestartCycles, EveryModuleRestartsAlikeWithoutGrowth) {
    std::unique_ptr<HostDriver> host = makeHostDriver();
    std::string error;
    ASSERT_TRUE(host->load(error)) << error;

    Frame reference[modules];
    GLuint referenceName[modules] = {};
    size_t settled = 0;
    bool deterministic = true;
    for (int c = 0; c < cycles; ++c) {
        for (int m = 0; m < modules; ++m) {
            SCOPED_TRACE("cycle " + std::to_string(c) + ", module " + std::to_string(m));
            deterministic = host->makeDeterministic() && deterministic;
            ModuleRecord* module = host->header()->getModule(m);
            ASSERT_NE(module, nullptr);
            host->prepare(module);
            ASSERT_EQ(module->Init(module), 0);
            host->pump();
            Frame first;
            for (int f = 0; f < framesPerRun; ++f) {
                std::memset(module->spectrumData, 0, sizeof module->spectrumData);
                std::memset(module->spectrumData[0], 60 + 20 * f, 288);
                ASSERT_EQ(host->render(module), 0);
                if (f == 0) {
                    ASSERT_TRUE(host->lastFrame(first));
                }
                host->pump();
            }
            const GLuint name = nextTextureName();
            module->Quit(module);
            host->pump();
            host->takeQuit();

            // The first cycle is the odd one out: its first start opens at
            // the default window geometry, every later one where the module
            // before it left the window. The second cycle is the reference.
            if (c == 1) {
                reference[m] = first;
                referenceName[m] = name;
            } else if (c > 1) {
                EXPECT_EQ(name, referenceName[m]) << "texture objects pile up";
                if (deterministic) {
                    EXPECT_EQ(differingPixels(first, reference[m]), 0);
                }
            }
        }
        if (c == 1) settled = host->memoryInUse();  // after the libraries' first-use allocations
    }
    const size_t end = host->memoryInUse();
    EXPECT_LT(end, settled + 4 * 1024 * 1024) << "settled " << settled << ", after the cycles " << end;
    host->unload();
}

}  // namespace
}  // namespace qx::test
