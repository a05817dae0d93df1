// The recorder of gl_api.h as both graphics-library backends (gl_api.cpp over
// OpenGL, web_gl_api.cpp over WebGL) use it.
#pragma once

#include <initializer_list>

namespace qx::gl::recording {

// Records the call when a recorder is installed; tells whether the graphics
// library itself is to be called.
bool pass(const char* name, std::initializer_list<double> args);

// drawInterleaved while a recorder is installed: the same stream, call for
// call, as begin, texCoord2f, color3f, vertex3f and end (which reach the
// graphics library when the recorder forwards).
void interleavedAsImmediate(unsigned mode, bool textured, const float* data, int vertexCount);

}  // namespace qx::gl::recording
