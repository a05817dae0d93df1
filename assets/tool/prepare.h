// One run of the preparing tool: read and check every source of assets/,
// then scramble and emit the C++ source that implements assets/embedded.h.
#pragma once

#include <string>
#include <vector>

#include "assets/tool/diagnostics.h"
#include "assets/tool/keyframe_source.h"
#include "assets/tool/png_image.h"

namespace qx::tool {

struct PreparedAssets {
    std::vector<unsigned char> blocks[3];  // character 1, character 2, ribbons: scrambled records + count
    PixelImage images[3];                  // clothes, face, hair: scrambled words
    KeyframeLibrary library;
    std::vector<float> morphTable;
    std::vector<float> cameraPresets;  // 10 x (pitch, yaw, distance, 0)
};

// The sources below `assetsDir`, in the order of the embedded data.
extern const char* const textSourcePaths[3];  // character_1, character_2, ribbons
extern const char* const imagePaths[3];       // clothes, face, hair
extern const int imageSides[3];
extern const char* const morphPath;
extern const char* const keyframePath;
extern const char* const cameraPath;

// Reads, checks and scrambles; false when any rule is broken (all findings
// are in `diagnostics`).
bool prepareAssets(const std::string& assetsDir, PreparedAssets& prepared, Diagnostics& diagnostics);

// The generated source text.
std::string emitEmbeddedSource(const PreparedAssets& prepared);

}  // namespace qx::tool
