/*
 * Answers asset queries without any embedded data: records, images, keyframes and morph vectors
 * report a size of zero, while the ten camera presets are filled in.
 */
#include "assets/embedded.h"

namespace qx::assets {

// One element each, so the accessors return a valid address beside their zero count; only the
// morph table is null.
static const char emptyRecords[40] = {};
static const uint32_t emptyImage[1] = {};
static const unsigned char emptyLibrary[4] = {};
static const float presets[40] = {-11, 175, 107, 0, -5,  186, 37, 0, -50, 180, 103, 0, -9,  149,
                                  56,  0,   -6,  197, 40, 0, -40, 113, 43, 0,   -24, 256, 76, 0,
                                  -31, 129, 39,  0,   -59, 175, 39, 0, -12, 218, 104, 0};

RecordBlock characterBlock(int) { return {emptyRecords, 0}; }
RecordBlock ribbonBlock() { return {emptyRecords, 0}; }
StoredImage image(int) { return {0, emptyImage}; }
const unsigned char* keyframeLibrary() { return emptyLibrary; }
int32_t keyframeLibraryBytes() { return 0; }
const float* morphVectorTable() { return nullptr; }
int32_t morphVectorFloatCount() { return 0; }
const float* cameraPresets() { return presets; }

}  // namespace qx::assets
