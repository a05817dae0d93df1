/*
 * Creates a hidden SDL window with a GL context, reads its pixels back, and moves RGBA arrays to
 * and from PNG files through libpng's simplified API. The constructor stops at the first step that
 * fails and keeps SDL's message, so callers check ok() before they draw or call readFrame(). Both
 * readFrame() and writePng() use top row first, so a frame can be written without flipping it
 * again.
 */
#include "support/sdl_offscreen.h"

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "support/keep_libraries_loaded.h"
#include "window/gl_api.h"

namespace qx::test {

OffscreenContext::OffscreenContext(int width, int height) : w(width), h(height) {
    // The last argument 0 keeps a driver already set in the environment. This must precede
    // SDL_InitSubSystem, which picks the driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failure = SDL_GetError();
        return;
    }
    // SDL applies these attributes when it creates the window and context, so setting them later
    // would have no effect.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    window = SDL_CreateWindow("quavertix test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        failure = SDL_GetError();
        return;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        failure = SDL_GetError();
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    keepLoadedLibrariesUntilExit();
    gl::viewport(0, 0, width, height);
}

OffscreenContext::~OffscreenContext() {
    // The context goes before the window it was made for. Either may be null after an early return
    // from the constructor.
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::vector<unsigned char> OffscreenContext::readFrame() const {
    std::vector<unsigned char> bottomUp(static_cast<size_t>(w) * h * 4);
    gl::readPixels(0, 0, w, h, bottomUp.data());
    std::vector<unsigned char> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(w) * 4;
    // GL returns the bottom row first. With h = 480, y = 0 copies source row 479 and y = 479
    // copies source row 0.
    for (int y = 0; y < h; ++y)
        std::copy(bottomUp.begin() + (h - 1 - y) * row, bottomUp.begin() + (h - y) * row, topDown.begin() + y * row);
    return topDown;
}

bool writePng(const std::string& path, const unsigned char* rgba, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
}

bool readPng(const std::string& path, std::vector<unsigned char>& rgba, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    // The size macro depends on the format, so RGBA must be chosen first; libpng then converts
    // other pixel layouts to it.
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

}  // namespace qx::test
