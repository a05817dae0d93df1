// The graphics-library calls of gl_api.h over WebGL (1 or 2) in the browser.
// WebGL has no fixed-function pipeline: one small shader program stands in
// for the part of OpenGL 1.1 the drawing code uses. The matrix stacks, the
// current colour, normal and texture coordinate, light 0 and the material are
// kept here and handed to the program as uniforms and constant attributes;
// immediate-mode primitives are collected between begin and end, quads and
// strips are turned into triangles, and each batch is buffered once and drawn.
//
// Lighting follows OpenGL's rules for one directional light without
// GL_NORMALIZE: per vertex, the scene's ambient 0.2 and the light's ambient
// times the material's, plus the diffuse term with the transformed (not
// renormalised) normal, clamped, alpha from the material's diffuse colour;
// textures modulate the interpolated colour. Texture names are kept here so
// that they count from 1 in every context, as a desktop driver hands them out.
#include "window/gl_api.h"
#include "window/gl_recorder.h"
#include "window/web_gl_api.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>

namespace qx::gl {

using recording::pass;

namespace {

// Column-major 4x4 matrices, composed in call order as OpenGL does.
struct Mat4 {
    float m[16];
};

Mat4 identity() {
    Mat4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

constexpr int modelviewDepth = 32;
constexpr int projectionDepth = 4;
constexpr int textureNameCount = 64;
constexpr int floatsPerVertex = 12;  // position 3, normal 3, colour 4, texture 2

enum Attribute : GLuint { positionAttribute = 0, normalAttribute = 1, colourAttribute = 2, texCoordAttribute = 3 };

const char* const vertexSource = R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec4 colour;
attribute vec2 texCoord;
uniform mat4 modelview;
uniform mat4 projection;
uniform mat3 normalMatrix;
uniform bool lighting;
uniform vec3 lightDirection;
uniform vec4 ambientTerm;
uniform vec4 diffuseTerm;
varying vec4 shade;
varying vec2 uv;
void main() {
    gl_Position = projection * (modelview * vec4(position, 1.0));
    if (lighting) {
        float facing = max(dot(normalMatrix * normal, lightDirection), 0.0);
        shade = vec4(clamp(ambientTerm.rgb + facing * diffuseTerm.rgb, 0.0, 1.0), diffuseTerm.a);
    } else {
        shade = clamp(colour, 0.0, 1.0);
    }
    uv = texCoord;
}
)";

const char* const fragmentSource = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform bool texturing;
uniform sampler2D image;
varying vec4 shade;
varying vec2 uv;
void main() {
    gl_FragColor = texturing ? shade * texture2D(image, uv) : shade;
}
)";

// The shader program and the vertex buffer of the WebGL context in use.
struct Program {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    GLuint program = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    bool uintIndices = false;  // WebGL 2, or WebGL 1 with OES_element_index_uint
    GLint modelviewLocation = -1, projectionLocation = -1, normalMatrixLocation = -1, lightingLocation = -1,
          lightDirectionLocation = -1, ambientTermLocation = -1, diffuseTermLocation = -1,
          texturingLocation = -1, imageLocation = -1;

    // What the program and the context were last given, so that a draw
    // sends only what changed (each WebGL call crosses into the browser).
    bool uploaded = false;
    float modelview[16], projection[16], normalMatrix[9], lightDirection[3], ambientTerm[4], diffuseTerm[4];
    int lighting = -1, texturing = -1;
    bool attributeEnabled[4] = {};
    int attributeLayout[4][3] = {};  // size, stride and offset of each array, in the one vertex buffer
};

Program shader;

// Copies `count` floats into `cached`; false when they were there already.
bool changed(float* cached, const float* values, int count) {
    if (shader.uploaded && std::memcmp(cached, values, count * sizeof(float)) == 0) return false;
    std::memcpy(cached, values, count * sizeof(float));
    return true;
}

bool changed(int& cached, int value) {
    if (shader.uploaded && cached == value) return false;
    cached = value;
    return true;
}

// Points an enabled attribute into the vertex buffer (bound) at `offset`
// floats, `size` floats per vertex of `stride` floats.
void pointAttribute(GLuint index, int size, int stride, int offset) {
    int* layout = shader.attributeLayout[index];
    if (shader.uploaded && layout[0] == size && layout[1] == stride && layout[2] == offset) return;
    layout[0] = size;
    layout[1] = stride;
    layout[2] = offset;
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride * sizeof(float),
                          reinterpret_cast<const void*>(static_cast<intptr_t>(offset * sizeof(float))));
}

void enableAttribute(GLuint index, bool on) {
    if (shader.uploaded && shader.attributeEnabled[index] == on) return;
    shader.attributeEnabled[index] = on;
    if (on) glEnableVertexAttribArray(index); else glDisableVertexAttribArray(index);
}

// The OpenGL state of the rendering context.
struct State {

    Mat4 modelview[modelviewDepth];
    Mat4 projection[projectionDepth];
    int modelviewTop = 0;
    int projectionTop = 0;
    unsigned matrixMode = MODELVIEW;

    bool lighting = false, light0 = false, texturing = false;
    float colour[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[2] = {0, 0};
    float lightAmbient[4] = {0, 0, 0, 1};
    float lightDiffuse[4] = {1, 1, 1, 1};
    float lightEyePosition[4] = {0, 0, 1, 0};
    float materialAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
    float materialDiffuse[4] = {0.8f, 0.8f, 0.8f, 1};

    GLuint textures[textureNameCount] = {};  // index: our name; 0 unused
    bool named[textureNameCount] = {};

    // Immediate mode: the vertices since begin, then the triangles made of
    // them. Both keep their capacity from frame to frame.
    unsigned primitive = 0;
    bool inside = false;
    std::vector<float> collected;
    std::vector<float> triangles;

    // The array of the last interleavedArrays, for drawElements.
    unsigned arrayFormat = 0;
    const float* arrayData = nullptr;
};

State state;

Mat4& currentMatrix() {
    return state.matrixMode == PROJECTION ? state.projection[state.projectionTop] : state.modelview[state.modelviewTop];
}

GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void buildProgram() {
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, positionAttribute, "position");
    glBindAttribLocation(p, normalAttribute, "normal");
    glBindAttribLocation(p, colourAttribute, "colour");
    glBindAttribLocation(p, texCoordAttribute, "texCoord");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    shader.program = p;
    shader.modelviewLocation = glGetUniformLocation(p, "modelview");
    shader.projectionLocation = glGetUniformLocation(p, "projection");
    shader.normalMatrixLocation = glGetUniformLocation(p, "normalMatrix");
    shader.lightingLocation = glGetUniformLocation(p, "lighting");
    shader.lightDirectionLocation = glGetUniformLocation(p, "lightDirection");
    shader.ambientTermLocation = glGetUniformLocation(p, "ambientTerm");
    shader.diffuseTermLocation = glGetUniformLocation(p, "diffuseTerm");
    shader.texturingLocation = glGetUniformLocation(p, "texturing");
    shader.imageLocation = glGetUniformLocation(p, "image");
    glGenBuffers(1, &shader.vertexBuffer);
    glGenBuffers(1, &shader.indexBuffer);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_get_context_attributes(shader.context, &attributes);
    shader.uintIndices =
        attributes.majorVersion >= 2 || emscripten_webgl_enable_extension(shader.context, "OES_element_index_uint");
}

// True when a context is current and started.
bool ready() { return shader.context != 0 && emscripten_webgl_get_current_context() == shader.context; }

void setUniforms() {
    const Mat4& mv = state.modelview[state.modelviewTop];
    if (changed(shader.modelview, mv.m, 16)) glUniformMatrix4fv(shader.modelviewLocation, 1, GL_FALSE, mv.m);
    const float* projection = state.projection[state.projectionTop].m;
    if (changed(shader.projection, projection, 16))
        glUniformMatrix4fv(shader.projectionLocation, 1, GL_FALSE, projection);
    const bool lit = state.lighting;
    if (changed(shader.lighting, lit ? 1 : 0)) glUniform1i(shader.lightingLocation, lit ? 1 : 0);
    if (lit) {
        // The inverse transpose of the upper 3x3 (cofactors over the
        // determinant), so that normals scale as OpenGL scales them.
        const float* a = mv.m;
        const float c00 = a[5] * a[10] - a[9] * a[6], c01 = a[9] * a[2] - a[1] * a[10], c02 = a[1] * a[6] - a[5] * a[2];
        const float c10 = a[8] * a[6] - a[4] * a[10], c11 = a[0] * a[10] - a[8] * a[2], c12 = a[4] * a[2] - a[0] * a[6];
        const float c20 = a[4] * a[9] - a[8] * a[5], c21 = a[8] * a[1] - a[0] * a[9], c22 = a[0] * a[5] - a[4] * a[1];
        const float det = a[0] * c00 + a[4] * c01 + a[8] * c02;
        const float inv = det != 0 ? 1.0f / det : 0.0f;
        // Column-major: column j holds the cofactors of row j's elements.
        const float normalMatrix[9] = {c00 * inv, c10 * inv, c20 * inv, c01 * inv, c11 * inv,
                                       c21 * inv, c02 * inv, c12 * inv, c22 * inv};
        if (changed(shader.normalMatrix, normalMatrix, 9))
            glUniformMatrix3fv(shader.normalMatrixLocation, 1, GL_FALSE, normalMatrix);
        const float* p = state.lightEyePosition;
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const float s = length > 0 ? 1.0f / length : 0.0f;
        const float direction[3] = {p[0] * s, p[1] * s, p[2] * s};
        if (changed(shader.lightDirection, direction, 3)) glUniform3fv(shader.lightDirectionLocation, 1, direction);
        const float on = state.light0 ? 1.0f : 0.0f;
        float ambient[4];
        float diffuse[4];
        for (int c = 0; c < 3; ++c) {
            ambient[c] = 0.2f * state.materialAmbient[c] + on * state.lightAmbient[c] * state.materialAmbient[c];
            diffuse[c] = on * state.lightDiffuse[c] * state.materialDiffuse[c];
        }
        ambient[3] = 1;
        diffuse[3] = state.materialDiffuse[3];
        if (changed(shader.ambientTerm, ambient, 4)) glUniform4fv(shader.ambientTermLocation, 1, ambient);
        if (changed(shader.diffuseTerm, diffuse, 4)) glUniform4fv(shader.diffuseTermLocation, 1, diffuse);
    }
    if (changed(shader.texturing, state.texturing ? 1 : 0)) glUniform1i(shader.texturingLocation, state.texturing ? 1 : 0);
}

// Buffers `vertexCount` vertices of interleaved floats for a draw and sets
// the program up for it: position at `position`, colour (3 or 4) at
// `colour` or the current colour, texture coordinates at `tex` or the
// current ones, the normal at `normalOffset` or the current one.
void bindVertices(const float* data, int vertexCount, int strideFloats, int position, int colour, int colourSize,
                  int tex, int normalOffset) {
    setUniforms();
    glBindBuffer(GL_ARRAY_BUFFER, shader.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, vertexCount * strideFloats * sizeof(float), data, GL_STREAM_DRAW);
    enableAttribute(positionAttribute, true);
    pointAttribute(positionAttribute, 3, strideFloats, position);
    if (colour >= 0) {
        enableAttribute(colourAttribute, true);
        pointAttribute(colourAttribute, colourSize, strideFloats, colour);
    } else {
        enableAttribute(colourAttribute, false);
        glVertexAttrib4fv(colourAttribute, state.colour);
    }
    if (tex >= 0) {
        enableAttribute(texCoordAttribute, true);
        pointAttribute(texCoordAttribute, 2, strideFloats, tex);
    } else {
        enableAttribute(texCoordAttribute, false);
        glVertexAttrib2fv(texCoordAttribute, state.texCoord);
    }
    if (normalOffset >= 0) {
        enableAttribute(normalAttribute, true);
        pointAttribute(normalAttribute, 3, strideFloats, normalOffset);
    } else {
        enableAttribute(normalAttribute, false);
        glVertexAttrib3fv(normalAttribute, state.normal);
    }
}

// Draws triangles of interleaved floats, laid out as for bindVertices.
void drawTriangles(const float* data, int vertexCount, int strideFloats, int position, int colour, int colourSize,
                   int tex, int normalOffset) {
    if (vertexCount < 3) return;
    bindVertices(data, vertexCount, strideFloats, position, colour, colourSize, tex, normalOffset);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    shader.uploaded = true;
}

// Appends the triangles of `count` vertices of `mode` (stride floats each)
// to out, vertex by vertex. Incomplete primitives are dropped.
void triangulate(unsigned mode, const float* v, int count, int stride, std::vector<float>& out) {
    out.clear();
    auto put = [&](int i) { out.insert(out.end(), v + i * stride, v + (i + 1) * stride); };
    switch (mode) {
    case TRIANGLES:
        for (int i = 0; i + 2 < count; i += 3) { put(i); put(i + 1); put(i + 2); }
        break;
    case 0x0005:  // triangle strip: every other triangle turned to keep the winding
        for (int i = 0; i + 2 < count; ++i) {
            if (i % 2 == 0) { put(i); put(i + 1); put(i + 2); } else { put(i + 1); put(i); put(i + 2); }
        }
        break;
    case 0x0006:  // triangle fan
        for (int i = 1; i + 1 < count; ++i) { put(0); put(i); put(i + 1); }
        break;
    case QUADS:
        for (int i = 0; i + 3 < count; i += 4) { put(i); put(i + 1); put(i + 3); put(i + 1); put(i + 2); put(i + 3); }
        break;
    case 0x0008:  // quad strip
        for (int i = 0; i + 3 < count; i += 2) { put(i); put(i + 1); put(i + 2); put(i + 1); put(i + 3); put(i + 2); }
        break;
    default:  // points and lines are not drawn by this code
        break;
    }
}

GLenum capability(unsigned cap) {
    switch (cap) {
    case CULL_FACE: return GL_CULL_FACE;
    case DEPTH_TEST: return GL_DEPTH_TEST;
    case BLEND: return GL_BLEND;
    default: return 0;
    }
}

void setCapability(unsigned cap, bool on) {
    if (!ready()) return;
    switch (cap) {
    case LIGHTING: state.lighting = on; return;
    case LIGHT0: state.light0 = on; return;
    case TEXTURE_2D: state.texturing = on; return;
    default: break;
    }
    const GLenum c = capability(cap);
    if (c == 0) return;
    if (on) glEnable(c); else glDisable(c);
}

void multiplyCurrent(const Mat4& m) {
    Mat4& top = currentMatrix();
    top = multiply(top, m);
}

}  // namespace

void startContext() {
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
    if (context == 0) return;
    // The program, the buffer and the capacity of the vertex lists stay with
    // the WebGL context; everything OpenGL would start afresh does. Textures
    // the last rendering context left are deleted.
    if (context == shader.context) {
        for (int name = 1; name < textureNameCount; ++name)
            if (state.named[name]) glDeleteTextures(1, &state.textures[name]);
    } else {
        shader = Program{};
        shader.context = context;
        buildProgram();
    }
    std::vector<float> collected = std::move(state.collected);
    std::vector<float> triangles = std::move(state.triangles);
    state = State{};
    state.collected = std::move(collected);
    state.triangles = std::move(triangles);
    state.modelview[0] = identity();
    state.projection[0] = identity();
    glUseProgram(shader.program);
    glUniform1i(shader.imageLocation, 0);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ZERO);
    glCullFace(GL_BACK);
    glClearColor(0, 0, 0, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void begin(unsigned mode) {
    if (!pass("begin", {double(mode)})) return;
    state.primitive = mode;
    state.inside = true;
    state.collected.clear();
}

void end() {
    if (!pass("end", {})) return;
    if (!state.inside) return;
    state.inside = false;
    if (!ready()) return;
    const int count = static_cast<int>(state.collected.size() / floatsPerVertex);
    triangulate(state.primitive, state.collected.data(), count, floatsPerVertex, state.triangles);
    drawTriangles(state.triangles.data(), static_cast<int>(state.triangles.size() / floatsPerVertex), floatsPerVertex,
                  0, 6, 4, 10, 3);
}

void vertex3f(float x, float y, float z) {
    if (!pass("vertex", {x, y, z})) return;
    if (!state.inside) return;
    const float v[floatsPerVertex] = {x,
                                      y,
                                      z,
                                      state.normal[0],
                                      state.normal[1],
                                      state.normal[2],
                                      state.colour[0],
                                      state.colour[1],
                                      state.colour[2],
                                      state.colour[3],
                                      state.texCoord[0],
                                      state.texCoord[1]};
    state.collected.insert(state.collected.end(), v, v + floatsPerVertex);
}

void color3f(float r, float g, float b) {
    if (!pass("color", {r, g, b})) return;
    state.colour[0] = r;
    state.colour[1] = g;
    state.colour[2] = b;
    state.colour[3] = 1;
}

void normal3f(float x, float y, float z) {
    if (!pass("normal", {x, y, z})) return;
    state.normal[0] = x;
    state.normal[1] = y;
    state.normal[2] = z;
}

void texCoord2f(float u, float v) {
    if (!pass("texCoord", {u, v})) return;
    state.texCoord[0] = u;
    state.texCoord[1] = v;
}

void drawInterleaved(unsigned mode, bool textured, const float* data, int vertexCount) {
    if (vertexCount <= 0) return;
    if (recorder()) {
        recording::interleavedAsImmediate(mode, textured, data, vertexCount);
        return;
    }
    if (!ready()) return;
    const int stride = textured ? 8 : 6;
    const int colour = textured ? 2 : 0;
    // After the array the current colour is the last vertex's, as OpenGL
    // leaves it; the texture coordinate likewise.
    const float* last = data + stride * (vertexCount - 1);
    if (mode == TRIANGLES) {
        drawTriangles(data, vertexCount, stride, colour + 3, colour, 3, textured ? 0 : -1, -1);
    } else {
        triangulate(mode, data, vertexCount, stride, state.triangles);
        drawTriangles(state.triangles.data(), static_cast<int>(state.triangles.size() / stride), stride, colour + 3,
                      colour, 3, textured ? 0 : -1, -1);
    }
    state.colour[0] = last[colour];
    state.colour[1] = last[colour + 1];
    state.colour[2] = last[colour + 2];
    state.colour[3] = 1;
    if (textured) {
        state.texCoord[0] = last[0];
        state.texCoord[1] = last[1];
    }
}

void interleavedArrays(unsigned format, int, const void* pointer) {
    recording::rememberArrays(format, pointer);
    state.arrayFormat = format;
    state.arrayData = static_cast<const float*>(pointer);
}

// Indexed triangles are drawn indexed; the current colour, normal and
// texture coordinate are left at the last index's vertex's, as after
// drawInterleaved.
void drawElements(unsigned mode, int count, unsigned type, const void* indices) {
    if (count <= 0) return;
    if (recorder()) {
        recording::elementsAsImmediate(mode, count, type, indices);
        return;
    }
    const unsigned format = state.arrayFormat;
    const float* data = state.arrayData;
    if (!ready() || type != UNSIGNED_INT || data == nullptr) return;
    const bool lit = format == T2F_N3F_V3F, textured = lit || format == T2F_C3F_V3F;
    if (!lit && !textured && format != C3F_V3F) return;
    const int stride = textured ? 8 : 6;
    const int position = stride - 3, colour = lit ? -1 : (textured ? 2 : 0), tex = textured ? 0 : -1;
    const int normal = lit ? 2 : -1;
    const unsigned* index = static_cast<const unsigned*>(indices);
    if (mode == TRIANGLES && shader.uintIndices) {
        // The array up to the highest index and the indices, buffered once
        // each and drawn indexed.
        if (count >= 3) {
            unsigned highest = 0;
            for (int i = 0; i < count; ++i) highest = index[i] > highest ? index[i] : highest;
            bindVertices(data, static_cast<int>(highest) + 1, stride, position, colour, 3, tex, normal);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shader.indexBuffer);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * sizeof(unsigned), index,
                         GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, count - count % 3, GL_UNSIGNED_INT, nullptr);
            shader.uploaded = true;
        }
    } else {
        // Without 32-bit indices (WebGL 1 lacking the extension), or for
        // other primitives: the indexed vertices laid out one after another.
        std::vector<float>& laidOut = state.collected;
        laidOut.clear();
        for (int i = 0; i < count; ++i) {
            const float* v = data + static_cast<size_t>(stride) * index[i];
            laidOut.insert(laidOut.end(), v, v + stride);
        }
        if (mode == TRIANGLES) {
            drawTriangles(laidOut.data(), count, stride, position, colour, 3, tex, normal);
        } else {
            triangulate(mode, laidOut.data(), count, stride, state.triangles);
            drawTriangles(state.triangles.data(), static_cast<int>(state.triangles.size() / stride), stride, position,
                          colour, 3, tex, normal);
        }
        laidOut.clear();
    }
    const float* last = data + static_cast<size_t>(stride) * index[count - 1];
    if (colour >= 0) {
        state.colour[0] = last[colour];
        state.colour[1] = last[colour + 1];
        state.colour[2] = last[colour + 2];
        state.colour[3] = 1;
    }
    if (normal >= 0) std::memcpy(state.normal, last + normal, sizeof state.normal);
    if (tex >= 0) std::memcpy(state.texCoord, last + tex, sizeof state.texCoord);
}

void disableClientState(unsigned) {}

void enable(unsigned cap) { if (pass("enable", {double(cap)})) setCapability(cap, true); }
void disable(unsigned cap) { if (pass("disable", {double(cap)})) setCapability(cap, false); }
void cullFace(unsigned face) { if (pass("cullFace", {double(face)}) && ready()) glCullFace(face); }
void shadeModel(unsigned mode) { pass("shadeModel", {double(mode)}); }  // smooth only
void blendFunc(unsigned src, unsigned dst) {
    if (pass("blendFunc", {double(src), double(dst)}) && ready()) glBlendFunc(src, dst);
}
void clearColor(float r, float g, float b, float a) {
    if (pass("clearColor", {r, g, b, a}) && ready()) glClearColor(r, g, b, a);
}
void clear(unsigned mask) { if (pass("clear", {double(mask)}) && ready()) glClear(mask); }
void flush() { if (pass("flush", {}) && ready()) glFlush(); }

void lightfv(unsigned light, unsigned pname, const float* p) {
    if (!pass("light", {double(light), double(pname), p[0], p[1], p[2], p[3]})) return;
    if (light != LIGHT0 || !ready()) return;
    switch (pname) {
    case AMBIENT: std::memcpy(state.lightAmbient, p, sizeof state.lightAmbient); break;
    case DIFFUSE: std::memcpy(state.lightDiffuse, p, sizeof state.lightDiffuse); break;
    case POSITION: {
        // Stored in eye coordinates: transformed by the modelview matrix now.
        const float* m = state.modelview[state.modelviewTop].m;
        for (int r = 0; r < 4; ++r)
            state.lightEyePosition[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
        break;
    }
    default: break;
    }
}

void materialfv(unsigned face, unsigned pname, const float* p) {
    if (!pass("material", {double(face), double(pname), p[0], p[1], p[2], p[3]})) return;
    if (!ready()) return;
    if (pname == AMBIENT) std::memcpy(state.materialAmbient, p, sizeof state.materialAmbient);
    if (pname == DIFFUSE) std::memcpy(state.materialDiffuse, p, sizeof state.materialDiffuse);
}

void matrixMode(unsigned mode) {
    if (pass("matrixMode", {double(mode)}) && ready()) state.matrixMode = mode;
}
void loadIdentity() {
    if (pass("loadIdentity", {}) && ready()) currentMatrix() = identity();
}
void pushMatrix() {
    if (!pass("pushMatrix", {}) || !ready()) return;
    // A full stack refuses the push, as OpenGL does (stack overflow).
    if (state.matrixMode == PROJECTION) {
        if (state.projectionTop + 1 >= projectionDepth) return;
        state.projection[state.projectionTop + 1] = state.projection[state.projectionTop];
        ++state.projectionTop;
    } else {
        if (state.modelviewTop + 1 >= modelviewDepth) return;
        state.modelview[state.modelviewTop + 1] = state.modelview[state.modelviewTop];
        ++state.modelviewTop;
    }
}
void popMatrix() {
    if (!pass("popMatrix", {}) || !ready()) return;
    int& top = state.matrixMode == PROJECTION ? state.projectionTop : state.modelviewTop;
    if (top > 0) --top;
}
void translatef(float x, float y, float z) {
    if (!pass("translate", {x, y, z}) || !ready()) return;
    Mat4 t = identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    multiplyCurrent(t);
}
void rotatef(float a, float x, float y, float z) {
    if (!pass("rotate", {a, x, y, z}) || !ready()) return;
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return;
    x /= length;
    y /= length;
    z /= length;
    const float radians = a * 3.14159265358979323846f / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    Mat4 r = identity();
    r.m[0] = x * x * t + c;
    r.m[1] = y * x * t + z * s;
    r.m[2] = x * z * t - y * s;
    r.m[4] = x * y * t - z * s;
    r.m[5] = y * y * t + c;
    r.m[6] = y * z * t + x * s;
    r.m[8] = x * z * t + y * s;
    r.m[9] = y * z * t - x * s;
    r.m[10] = z * z * t + c;
    multiplyCurrent(r);
}
void scalef(float x, float y, float z) {
    if (!pass("scale", {x, y, z}) || !ready()) return;
    Mat4 s = identity();
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    multiplyCurrent(s);
}
void frustum(double l, double r, double b, double t, double n, double f) {
    if (!pass("frustum", {l, r, b, t, n, f}) || !ready()) return;
    if (l == r || b == t || n <= 0 || f <= 0 || n == f) return;  // OpenGL: invalid value
    Mat4 p{};
    p.m[0] = static_cast<float>(2 * n / (r - l));
    p.m[5] = static_cast<float>(2 * n / (t - b));
    p.m[8] = static_cast<float>((r + l) / (r - l));
    p.m[9] = static_cast<float>((t + b) / (t - b));
    p.m[10] = static_cast<float>(-(f + n) / (f - n));
    p.m[11] = -1;
    p.m[14] = static_cast<float>(-2 * f * n / (f - n));
    multiplyCurrent(p);
}
void viewport(int x, int y, int w, int h) {
    if (pass("viewport", {double(x), double(y), double(w), double(h)}) && ready()) glViewport(x, y, w, h);
}

int getInteger(unsigned pname) {
    if (!pass("getInteger", {double(pname)})) return 1;
    if (!ready()) return 0;
    if (pname == MODELVIEW_STACK_DEPTH) return state.modelviewTop + 1;
    return 0;
}

bool getModelview(float* matrix16) {
    if ((recorder() && !recorder()->forward) || !ready()) return false;
    const float* m = state.modelview[state.modelviewTop].m;
    for (int i = 0; i < 16; ++i) matrix16[i] = m[i];
    return true;
}

void pixelStorei(unsigned pname, int value) {
    if (pass("pixelStore", {double(pname), double(value)}) && ready()) glPixelStorei(pname, value);
}

void genTextures(int n, unsigned* names) {
    if (!pass("genTextures", {double(n)})) {
        for (int i = 0; i < n; ++i) names[i] = static_cast<unsigned>(i + 1);
        return;
    }
    for (int i = 0; i < n; ++i) names[i] = 0;
    if (!ready()) return;
    // The lowest free names, as desktop drivers give them; 0 when the table
    // is full.
    int next = 1;
    for (int i = 0; i < n; ++i) {
        while (next < textureNameCount && state.named[next]) ++next;
        if (next >= textureNameCount) return;
        state.named[next] = true;
        glGenTextures(1, &state.textures[next]);
        names[i] = static_cast<unsigned>(next);
    }
}

void deleteTextures(int n, const unsigned* names) {
    if (!pass("deleteTextures", {double(n)}) || !ready()) return;
    for (int i = 0; i < n; ++i) {
        const unsigned name = names[i];
        if (name == 0 || name >= textureNameCount || !state.named[name]) continue;
        glDeleteTextures(1, &state.textures[name]);
        state.textures[name] = 0;
        state.named[name] = false;
    }
}

void bindTexture(unsigned target, unsigned name) {
    if (!pass("bindTexture", {double(target), double(name)}) || !ready()) return;
    if (name != 0 && name < textureNameCount && !state.named[name]) {
        // Binding an unused name creates the texture, as in OpenGL.
        state.named[name] = true;
        glGenTextures(1, &state.textures[name]);
    }
    glBindTexture(GL_TEXTURE_2D, name < textureNameCount ? state.textures[name] : 0);
}

void texParameterf(unsigned target, unsigned pname, float value) {
    if (!pass("texParameter", {double(target), double(pname), value}) || !ready()) return;
    GLint v = static_cast<GLint>(value);
    if (v == static_cast<GLint>(CLAMP)) v = GL_CLAMP_TO_EDGE;  // no border colour in WebGL
    glTexParameteri(GL_TEXTURE_2D, pname, v);
}

void texEnvf(unsigned target, unsigned pname, float value) {
    pass("texEnv", {double(target), double(pname), value});  // modulate only
}

int build2DMipmaps(unsigned target, int internalFormat, int width, int height, unsigned format, unsigned type,
                   const void* pixels) {
    if (!pass("build2DMipmaps",
              {double(target), double(internalFormat), double(width), double(height), double(format), double(type)}))
        return 0;
    constexpr int invalidValue = 100901;  // GLU_INVALID_VALUE
    if (!ready() || width <= 0 || height <= 0 || format != RGBA || type != UNSIGNED_BYTE) return invalidValue;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // WebGL 1 makes mipmaps of power-of-two images only; the textures here are.
    if ((width & (width - 1)) == 0 && (height & (height - 1)) == 0) glGenerateMipmap(GL_TEXTURE_2D);
    return 0;
}

void readPixels(int x, int y, int width, int height, unsigned char* rgba) {
    if (!ready()) return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace qx::gl
