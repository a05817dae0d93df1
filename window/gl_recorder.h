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

// interleavedArrays and drawElements while a recorder is installed: the
// array last given is remembered, and each indexed draw is recorded as the
// immediate-mode calls it stands for (normal3f, texCoord2f, color3f as far
// as the format has them, then vertex3f, per index, between begin and end).
// Only tightly packed arrays and UNSIGNED_INT indices are expanded.
void rememberArrays(unsigned format, const void* pointer);
void elementsAsImmediate(unsigned mode, int count, unsigned type, const void* indices);

}  // namespace qx::gl::recording
