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
    // makes its context current. ok() tells whether that worked.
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

// Marks every library loaded so far (the GL driver and whatever it pulled in)
// as never to be unloaded. The driver keeps allocations for the life of the
// process; with its code still mapped at exit the leak checker can name them
// and the suppressions can match them by library. Called by OffscreenContext;
// call it after creating any other GL context in a test.
void keepLoadedLibrariesUntilExit();

// Writes RGBA bytes (top row first) as a PNG; returns false on failure.
bool writePng(const std::string& path, const unsigned char* rgba, int width, int height);
// Reads a PNG into RGBA bytes (top row first); returns false on failure.
bool readPng(const std::string& path, std::vector<unsigned char>& rgba, int& width, int& height);

}  // namespace qx::test
