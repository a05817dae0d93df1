#include "window/gl_recorder.h"

#include "window/gl_api.h"

namespace qx::gl {

namespace {

Recorder* activeRecorder = nullptr;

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
    const int stride = textured ? 8 : 6;
    begin(mode);
    for (int i = 0; i < vertexCount; ++i) {
        const float* v = data + stride * i;
        if (textured) {
            texCoord2f(v[0], v[1]);
            v += 2;
        }
        color3f(v[0], v[1], v[2]);
        vertex3f(v[3], v[4], v[5]);
    }
    end();
}

}  // namespace recording

}  // namespace qx::gl
