// Keeps the shared libraries of the process mapped until it exits, so that
// what the GL driver allocates for its whole life stays reachable from its
// own data and the leak checker, when it runs at exit, neither reports those
// blocks as lost nor meets code it can no longer name. Linux builds only.
#pragma once

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace qx::test {

namespace detail {

inline int pinLibrary(dl_phdr_info* info, size_t, void* except) {
    const char* name = info->dlpi_name;
    if (!name || !name[0]) return 0;
    if (except && std::strstr(name, static_cast<const char*>(except))) return 0;
    // Already loaded: this only marks it as never to be unloaded.
    dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace detail

// Call while the GL context exists (the driver is loaded only then). A library
// whose path contains `except` is left free to unload (a plug-in that a test
// loads afresh each time).
inline void keepLoadedLibrariesUntilExit(const char* except = nullptr) {
    dl_iterate_phdr(detail::pinLibrary, const_cast<char*>(except));
}

// Loads the GL driver once, through a throw-away hidden SDL window and
// context, and keeps it (and everything loaded so far) for the rest of the
// process. For tests whose GL contexts are made by code under test; needs
// SDL's video subsystem initialised.
inline void keepGlDriverLoadedUntilExit() {
    static bool kept = false;
    if (kept) return;
    kept = true;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return;
    if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
        keepLoadedLibrariesUntilExit();
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
}

}  // namespace qx::test
