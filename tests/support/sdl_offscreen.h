// An offscreen OpenGL context for tests and tools: SDL's offscreen video
// driver over EGL/Mesa, so no display is needed. Linux builds only.
#pragma once

#include <string>
#include <vector>

struct SDL_Window;

namespace qx::test {

class OffscreenContext {
public:
    // Creates a hidden double-buffered window with a 16-bit depth buffer and
    // makes its context current. ok() tells whether that worked. The GL
    // driver then stays loaded until exit (keep_libraries_loaded.h).
    OffscreenContext(int width, int height);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool ok() const { return context != nullptr; }
    const std::string& error() const { return failure; }
    int width() const { return w; }
    int height() const { return h; }

    // The back buffer as RGBA bytes, top row first.
    std::vector<unsigned char> readFrame() const;

private:
    SDL_Window* window = nullptr;
    void* context = nullptr;
    int w, h;
    std::string failure;
};

// Writes RGBA bytes (top row first) as a PNG; returns false on failure.
bool writePng(const std::string& path, const unsigned char* rgba, int width, int height);
// Reads a PNG into RGBA bytes (top row first); returns false on failure.
bool readPng(const std::string& path, std::vector<unsigned char>& rgba, int& width, int& height);

}  // namespace qx::test
