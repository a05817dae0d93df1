/*
 * Routes OpenGL and GLU calls through a layer that a recorder can tap. Most wrappers hand
 * recording::pass a call name and the arguments, widened to double, and make the real call only if
 * it returns true. Vertex array draws bypass pass: with a recorder set they are handed over to
 * become immediate mode, otherwise they go straight to GL. Wrappers that return results supply
 * their own answer when the real call is skipped, while readPixels always asks GL.
 */
#include "window/gl_api.h"

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glu.h>

#include "window/gl_recorder.h"

namespace qx::gl {

using recording::pass;

void begin(unsigned mode) { if (pass("begin", {double(mode)})) glBegin(mode); }
void end() { if (pass("end", {})) glEnd(); }
void vertex3f(float x, float y, float z) { if (pass("vertex", {x, y, z})) glVertex3f(x, y, z); }
void color3f(float r, float g, float b) { if (pass("color", {r, g, b})) glColor3f(r, g, b); }
void normal3f(float x, float y, float z) { if (pass("normal", {x, y, z})) glNormal3f(x, y, z); }
void texCoord2f(float u, float v) { if (pass("texCoord", {u, v})) glTexCoord2f(u, v); }

// The data must be tightly packed floats: u, v, r, g, b, x, y, z when textured (8 per vertex),
// otherwise r, g, b, x, y, z (6 per vertex).
void drawInterleaved(unsigned mode, bool textured, const float* data, int vertexCount) {
    if (vertexCount <= 0) return;
    if (recorder()) {
        recording::interleavedAsImmediate(mode, textured, data, vertexCount);
        return;
    }
    glInterleavedArrays(textured ? GL_T2F_C3F_V3F : GL_C3F_V3F, 0, data);
    glDrawArrays(mode, 0, vertexCount);
    // glInterleavedArrays switched these arrays on; left enabled, they would make a later draw
    // read through a pointer whose memory may be gone.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The format and pointer are remembered even without a recorder, since drawElements later passes
// on only indices. Call this first, and keep the vertex memory alive until the last draw that uses
// it.
void interleavedArrays(unsigned format, int stride, const void* pointer) {
    recording::rememberArrays(format, pointer);
    if (!recorder()) glInterleavedArrays(format, stride, pointer);
}

// The count is of indices, not primitives: 12 with GL_TRIANGLES draws four triangles.
void drawElements(unsigned mode, int count, unsigned type, const void* indices) {
    if (count <= 0) return;
    if (recorder()) {
        recording::elementsAsImmediate(mode, count, type, indices);
        return;
    }
    glDrawElements(mode, count, type, indices);
}

// With a recorder set, interleavedArrays enabled nothing in GL, so there is nothing to switch off.
void disableClientState(unsigned array) {
    if (!recorder()) glDisableClientState(array);
}

void enable(unsigned cap) { if (pass("enable", {double(cap)})) glEnable(cap); }
void disable(unsigned cap) { if (pass("disable", {double(cap)})) glDisable(cap); }
void cullFace(unsigned face) { if (pass("cullFace", {double(face)})) glCullFace(face); }
void shadeModel(unsigned mode) { if (pass("shadeModel", {double(mode)})) glShadeModel(mode); }
void blendFunc(unsigned src, unsigned dst) {
    if (pass("blendFunc", {double(src), double(dst)})) glBlendFunc(src, dst);
}
void clearColor(float r, float g, float b, float a) {
    if (pass("clearColor", {r, g, b, a})) glClearColor(r, g, b, a);
}
void clear(unsigned mask) { if (pass("clear", {double(mask)})) glClear(mask); }
void flush() { if (pass("flush", {})) glFlush(); }
// Four floats are read from p before pass decides anything, so even a single-valued parameter
// needs an array of four; materialfv has the same rule.
void lightfv(unsigned light, unsigned pname, const float* p) {
    if (pass("light", {double(light), double(pname), p[0], p[1], p[2], p[3]})) glLightfv(light, pname, p);
}
void materialfv(unsigned face, unsigned pname, const float* p) {
    if (pass("material", {double(face), double(pname), p[0], p[1], p[2], p[3]})) glMaterialfv(face, pname, p);
}

void matrixMode(unsigned mode) { if (pass("matrixMode", {double(mode)})) glMatrixMode(mode); }
void loadIdentity() { if (pass("loadIdentity", {})) glLoadIdentity(); }
void pushMatrix() { if (pass("pushMatrix", {})) glPushMatrix(); }
void popMatrix() { if (pass("popMatrix", {})) glPopMatrix(); }
void translatef(float x, float y, float z) { if (pass("translate", {x, y, z})) glTranslatef(x, y, z); }
void rotatef(float a, float x, float y, float z) { if (pass("rotate", {a, x, y, z})) glRotatef(a, x, y, z); }
void scalef(float x, float y, float z) { if (pass("scale", {x, y, z})) glScalef(x, y, z); }
void frustum(double l, double r, double b, double t, double n, double f) {
    if (pass("frustum", {l, r, b, t, n, f})) glFrustum(l, r, b, t, n, f);
}
void viewport(int x, int y, int w, int h) {
    if (pass("viewport", {double(x), double(y), double(w), double(h)})) glViewport(x, y, w, h);
}

// Only for single-valued parameters, as GL writes into one int. A skipped query answers 1 whatever
// was asked.
int getInteger(unsigned pname) {
    if (!pass("getInteger", {double(pname)})) return 1;
    GLint value = 0;
    glGetIntegerv(pname, &value);
    return value;
}

// On false, matrix16 is left unwritten, so check the result before using it.
bool getModelview(float* matrix16) {
    if (recorder() && !recorder()->forward) return false;
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix16);
    return true;
}

void pixelStorei(unsigned pname, int value) {
    if (pass("pixelStore", {double(pname), double(value)})) glPixelStorei(pname, value);
}
void genTextures(int n, unsigned* names) {
    if (pass("genTextures", {double(n)})) {
        glGenTextures(n, names);
    } else {
        // Names within a call are distinct and never 0, GL's default texture: n = 3 gives 1, 2, 3.
        for (int i = 0; i < n; ++i) names[i] = static_cast<unsigned>(i + 1);
    }
}
void deleteTextures(int n, const unsigned* names) {
    if (pass("deleteTextures", {double(n)})) glDeleteTextures(n, names);
}
void bindTexture(unsigned target, unsigned name) {
    if (pass("bindTexture", {double(target), double(name)})) glBindTexture(target, name);
}
void texParameterf(unsigned target, unsigned pname, float value) {
    if (pass("texParameter", {double(target), double(pname), value})) glTexParameterf(target, pname, value);
}
void texEnvf(unsigned target, unsigned pname, float value) {
    if (pass("texEnv", {double(target), double(pname), value})) glTexEnvf(target, pname, value);
}
// Returns 0 for success, which is also the answer when the call is skipped. The pixels themselves
// are not passed to the recorder.
int build2DMipmaps(unsigned target, int internalFormat, int width, int height, unsigned format,
                   unsigned type, const void* pixels) {
    if (!pass("build2DMipmaps",
              {double(target), double(internalFormat), double(width), double(height), double(format), double(type)}))
        return 0;
    // GLU reads the version string first; with no current context that is
    // null, and GLU would parse it regardless.
    if (glGetString(GL_VERSION) == nullptr) return GLU_INVALID_VALUE;
    return gluBuild2DMipmaps(target, internalFormat, width, height, format, type, pixels);
}

void readPixels(int x, int y, int width, int height, unsigned char* rgba) {
    // Alignment 1 stops GL padding rows, so the buffer needs exactly width * height * 4 bytes.
    // Under an alignment of 8, a row 3 pixels wide would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace qx::gl
