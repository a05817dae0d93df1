/*
 * Keeps the installed recorder and the last interleaved array, and turns array draws into
 * immediate-mode calls. The expansion goes through the public wrappers, so each resulting call
 * meets pass, which logs it and decides on forwarding. All of this state is file-wide and held by
 * plain pointers that own nothing.
 */
#include "window/gl_recorder.h"

#include "window/gl_api.h"

#include <cstddef>

namespace qx::gl {

namespace {

// Not owned: whoever installs a recorder must remove it before destroying it.
Recorder* activeRecorder = nullptr;

// The array of the last interleavedArrays.
unsigned arrayFormat = 0;
const float* arrayData = nullptr;

// One vertex of an interleaved array in one of the three formats, as the
// immediate-mode calls it stands for.
void sendVertex(unsigned format, const float* v) {
    // The vertex goes last in each format because glVertex takes the normal, texture coordinate
    // and colour current at that moment.
    if (format == T2F_N3F_V3F) {
        normal3f(v[2], v[3], v[4]);
        texCoord2f(v[0], v[1]);
        vertex3f(v[5], v[6], v[7]);
        return;
    }
    if (format == T2F_C3F_V3F) {
        texCoord2f(v[0], v[1]);
        // Skips u and v, so colour and position sit at the same offsets as in C3F_V3F.
        v += 2;
    }
    color3f(v[0], v[1], v[2]);
    vertex3f(v[3], v[4], v[5]);
}

int floatsPerVertex(unsigned format) { return format == C3F_V3F ? 6 : 8; }

}  // namespace

void setRecorder(Recorder* r) { activeRecorder = r; }
Recorder* recorder() { return activeRecorder; }

namespace recording {

bool pass(const char* name, std::initializer_list<double> args) {
    if (!activeRecorder) return true;
    activeRecorder->calls.push_back(Call{name, std::vector<double>(args)});
    return activeRecorder->forward;
}

void interleavedAsImmediate(unsigned mode, bool textured, const float* data, int vertexCount) {
    const unsigned format = textured ? T2F_C3F_V3F : C3F_V3F;
    const int stride = floatsPerVertex(format);
    begin(mode);
    for (int i = 0; i < vertexCount; ++i) sendVertex(format, data + stride * i);
    end();
}

void rememberArrays(unsigned format, const void* pointer) {
    arrayFormat = format;
    arrayData = static_cast<const float*>(pointer);
}

void elementsAsImmediate(unsigned mode, int count, unsigned type, const void* indices) {
    // Both checks come before begin, so a refused draw leaves no unpaired begin in the log.
    if (type != UNSIGNED_INT || arrayData == nullptr) return;
    if (arrayFormat != C3F_V3F && arrayFormat != T2F_C3F_V3F && arrayFormat != T2F_N3F_V3F) return;
    const size_t stride = static_cast<size_t>(floatsPerVertex(arrayFormat));
    const unsigned* index = static_cast<const unsigned*>(indices);
    begin(mode);
    // With 8 floats per vertex, index 3 starts at float 24.
    for (int i = 0; i < count; ++i) sendVertex(arrayFormat, arrayData + stride * index[i]);
    end();
}

}  // namespace recording

}  // namespace qx::gl
