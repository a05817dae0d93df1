// The assets compiled into the plug-in, as the preparing tool emits them. The
// text blocks and the images are stored scrambled and are read-only here: the
// start-up unscrambles copies that the scene owns, so a module can be started
// any number of times within one loading.
#pragma once

#include <cstdint>

namespace qx::assets {

// A block of 40-byte text records as stored (scrambled). In the embedded data
// the record count stands right after the last record; it is read from there.
struct RecordBlock {
    const char* data;     // recordCount * 40 bytes
    int32_t recordCount;  // 1096, 117 and 69 in the shipped data
};

RecordBlock characterBlock(int which);  // 0: first block, 1: second block
RecordBlock ribbonBlock();

// Stored image `which` (0 clothes 256, 1 face 256, 2 hair 128): its side and
// side*side scrambled little-endian pixel words.
struct StoredImage {
    int32_t side;
    const uint32_t* words;
};
StoredImage image(int which);

// The keyframe library block: count, 200x75 angles, 200x15 morph weights,
// 200x4 eye offsets, all little-endian 32-bit values.
const unsigned char* keyframeLibrary();
int32_t keyframeLibraryBytes();

// One block of 45 floats per marked index-map entry, in index-map order.
const float* morphVectorTable();
int32_t morphVectorFloatCount();

// Ten records of four floats (pitch, yaw, distance, 0).
const float* cameraPresets();

}  // namespace qx::assets
