#include <cstdlib>

#include <gtest/gtest.h>

#include "host/modules.h"
#include "host/window_globals.h"
#include "scene/shared_globals.h"
#if !defined(_WIN32)
#include "support/keep_libraries_loaded.h"
#endif
#if !defined(_WIN32)
#include "support/keep_libraries_loaded.h"
#endif

using namespace qx;

TEST(ModuleInit, EachModuleStartsItsLevelOfDetail) {
#if !defined(_WIN32)
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The GL driver keeps allocations for its whole life; keep it mapped so
    // that the leak checker at exit can tell them from ours.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    qx::test::keepGlDriverLoadedUntilExit();
#endif
    // Normal, Very low, Low, High, Very high.
    const int32_t levels[5] = {3, 1, 2, 4, 5};
    for (int32_t index = 0; index < 5; ++index) {
        ModuleRecord* module = getModule(index);
        ASSERT_EQ(module->Init(module), 0) << index;
#if !defined(_WIN32)
        test::keepLoadedLibrariesUntilExit();  // the GL driver's own blocks stay reachable
#endif
        EXPECT_EQ(levelOfDetail, levels[index]) << index;
        EXPECT_NE(mainWindow, nullptr);
        module->Quit(module);
        EXPECT_EQ(mainWindow, nullptr);
        EXPECT_EQ(currentScene, nullptr) << "the scene is released when the module ends";
    }
}
