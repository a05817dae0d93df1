// The preparing tool's keyframe table reader on arbitrary text: whatever it
// reports, the library it builds always has its full shape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/tool/keyframe_source.h"
#include "fuzz_support.h"

using namespace qx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tool::TextSource source =
        tool::textSourceFrom("keyframes.txt", std::string(reinterpret_cast<const char*>(data), size));
    tool::Diagnostics diagnostics;
    const tool::KeyframeLibrary library = tool::buildKeyframeLibrary(source, diagnostics);
    QX_FUZZ_CHECK(library.angles.size() == 200u * 75u);
    QX_FUZZ_CHECK(library.morph.size() == 200u * 15u);
    QX_FUZZ_CHECK(library.eyes.size() == 200u * 4u);
    return 0;
}
