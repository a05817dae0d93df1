// The graphics-library calls the scene, mesh and hair code make: OpenGL 1.1
// immediate mode, matrix stacks, state, textures, and GLU's mipmap builder.
// Callers see no GL or platform header; the constants carry OpenGL's values.
//
// A recorder can be installed to capture the call stream (tests compare what
// the drawing code emits); by default every call goes straight to OpenGL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx::gl {

enum : unsigned {
    TRIANGLES = 0x0004,
    QUADS = 0x0007,
    // capabilities
    CULL_FACE = 0x0B44,
    LIGHTING = 0x0B50,
    DEPTH_TEST = 0x0B71,
    BLEND = 0x0BE2,
    TEXTURE_2D = 0x0DE1,
    LIGHT0 = 0x4000,
    // faces, matrix modes, shading
    FRONT = 0x0404,
    MODELVIEW = 0x1700,
    PROJECTION = 0x1701,
    SMOOTH = 0x1D01,
    // buffers
    COLOR_BUFFER_BIT = 0x4000,
    DEPTH_BUFFER_BIT = 0x0100,
    // light and material parameters
    AMBIENT = 0x1200,
    DIFFUSE = 0x1201,
    POSITION = 0x1203,
    // blending
    SRC_ALPHA = 0x0302,
    ONE_MINUS_SRC_ALPHA = 0x0303,
    // textures
    UNPACK_ALIGNMENT = 0x0CF5,
    RGBA = 0x1908,
    RGBA8 = 0x8058,
    UNSIGNED_BYTE = 0x1401,
    TEXTURE_MAG_FILTER = 0x2800,
    TEXTURE_MIN_FILTER = 0x2801,
    TEXTURE_WRAP_S = 0x2802,
    TEXTURE_WRAP_T = 0x2803,
    CLAMP = 0x2900,
    LINEAR = 0x2601,
    LINEAR_MIPMAP_LINEAR = 0x2703,
    TEXTURE_ENV = 0x2300,
    TEXTURE_ENV_MODE = 0x2200,
    MODULATE = 0x2100,
    // queries
    MODELVIEW_STACK_DEPTH = 0x0BA3,
    // vertex arrays
    UNSIGNED_INT = 0x1405,
    VERTEX_ARRAY = 0x8074,
    COLOR_ARRAY = 0x8076,
    TEXTURE_COORD_ARRAY = 0x8078,
    C3F_V3F = 0x2A24,
    T2F_C3F_V3F = 0x2A2A,
    T2F_N3F_V3F = 0x2A2B,
    NORMAL_ARRAY = 0x8075,
};

// Immediate mode
void begin(unsigned mode);
void end();
void vertex3f(float x, float y, float z);
void color3f(float r, float g, float b);
void normal3f(float x, float y, float z);
void texCoord2f(float u, float v);

// A batch of primitives from an interleaved array, per vertex (u, v,) r, g,
// b, x, y, z: 8 floats when textured, 6 without. It sends exactly what
// begin, texCoord2f (when textured), color3f, vertex3f for every vertex and
// end would, in one call (OpenGL 1.1 vertex arrays); a recorder sees it as
// those immediate-mode calls.
void drawInterleaved(unsigned mode, bool textured, const float* data, int vertexCount);

// Indexed drawing from an interleaved array (OpenGL 1.1). interleavedArrays
// takes C3F_V3F, T2F_C3F_V3F or T2F_N3F_V3F with stride 0 (tightly packed);
// drawElements takes UNSIGNED_INT indices into the array last given. A
// recorder sees interleavedArrays and disableClientState as nothing and
// drawElements as the begin, the vertices' immediate-mode calls (normal3f,
// texCoord2f, color3f, as far as the format has them, then vertex3f) per
// index and the end that it stands for; count 0 draws and records nothing.
void interleavedArrays(unsigned format, int stride, const void* pointer);
void drawElements(unsigned mode, int count, unsigned type, const void* indices);
void disableClientState(unsigned array);

// State
void enable(unsigned cap);
void disable(unsigned cap);
void cullFace(unsigned face);
void shadeModel(unsigned mode);
void blendFunc(unsigned src, unsigned dst);
void clearColor(float r, float g, float b, float a);
void clear(unsigned mask);
void flush();
void lightfv(unsigned light, unsigned pname, const float* params);  // 4 values
void materialfv(unsigned face, unsigned pname, const float* params);  // 4 values

// Matrices and viewport
void matrixMode(unsigned mode);
void loadIdentity();
void pushMatrix();
void popMatrix();
void translatef(float x, float y, float z);
void rotatef(float angle, float x, float y, float z);
void scalef(float x, float y, float z);
void frustum(double left, double right, double bottom, double top, double nearZ, double farZ);
void viewport(int x, int y, int width, int height);

// State queries. Under a recorder that does not forward, the answer is 1.
int getInteger(unsigned pname);
// The current modelview matrix, column by column; false (and nothing
// written) under a recorder that does not forward. Not recorded.
bool getModelview(float* matrix16);

// Textures
void pixelStorei(unsigned pname, int value);
void genTextures(int n, unsigned* names);
void deleteTextures(int n, const unsigned* names);
void bindTexture(unsigned target, unsigned name);
void texParameterf(unsigned target, unsigned pname, float value);
void texEnvf(unsigned target, unsigned pname, float value);
int build2DMipmaps(unsigned target, int internalFormat, int width, int height, unsigned format,
                   unsigned type, const void* pixels);

// Read-back (tools and tests): RGBA bytes, bottom row first.
void readPixels(int x, int y, int width, int height, unsigned char* rgba);

// One recorded call: its name and its arguments as numbers.
struct Call {
    std::string name;
    std::vector<double> args;
};

class Recorder {
public:
    // forward: also pass every call on to OpenGL.
    explicit Recorder(bool forward = false) : forward(forward) {}
    std::vector<Call> calls;
    bool forward;
};

// Installs a recorder (null removes it). While one is installed, every call
// above is appended to it, and passed on to OpenGL only if it forwards.
void setRecorder(Recorder* recorder);
Recorder* recorder();

}  // namespace qx::gl
