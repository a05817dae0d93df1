// The browser test's frames of the golden run (support/golden_sequence.h),
// as the native golden-picture test draws them: for one level of detail,
// frames 1 and 200 on a 200 x 200 canvas through the WebGL backend, top row
// first, for the test to compare with the reference pictures.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <vector>

#include "scene/scene.h"
#include "scene/shared_globals.h"
#include "support/golden_sequence.h"
#include "support/scripted_system.h"
#include "window/gl_api.h"
#include "window/vis_window.h"
#include "window/web_gl_api.h"

using namespace qx;

namespace {

using test::golden::side;

void readTopDown(unsigned char* out) {
    std::vector<unsigned char> bottomUp(side * side * 4);
    gl::readPixels(0, 0, side, side, bottomUp.data());
    const int row = side * 4;
    for (int y = 0; y < side; ++y)
        std::copy(bottomUp.begin() + (side - 1 - y) * row, bottomUp.begin() + (side - y) * row, out + y * row);
}

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;

}  // namespace

// Frames 1 and 200 of level of detail `lod` into out (2 x 200 x 200 x 4
// bytes), through WebGL `webGlVersion` (1 or 2; the first call's counts);
// 0 on success, 1 without that WebGL on the canvas "#golden".
extern "C" EMSCRIPTEN_KEEPALIVE int qxGoldenFrames(int lod, unsigned char* out, int webGlVersion) {
    if (context == 0) {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.alpha = EM_FALSE;
        attributes.antialias = EM_FALSE;
        attributes.preserveDrawingBuffer = EM_TRUE;
        attributes.majorVersion = webGlVersion == 1 ? 1 : 2;
        context = emscripten_webgl_create_context("#golden", &attributes);
        if (context <= 0) {
            context = 0;
            return 1;
        }
    }
    emscripten_webgl_make_context_current(context);
    gl::startContext();
    test::ScriptedSystem system;
    system.timeOfDay = test::golden::timeOfDay;
    system.clock = test::golden::startClock;
    levelOfDetail = lod;
    startScene();
    resizeViewport(side, side);
    for (int frame = 1; frame <= test::golden::lastFrame; ++frame) {
        system.clock += test::golden::frameMs;
        renderFrame(test::golden::syntheticEnergy(frame));
        if (frame == 1) readTopDown(out);
        if (frame == test::golden::lastFrame) readTopDown(out + side * side * 4);
    }
    deleteSceneTextures();
    releaseScene();
    levelOfDetail = 3;
    return 0;
}
