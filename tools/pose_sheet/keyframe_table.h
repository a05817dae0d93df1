// The readable choreography table (assets/choreography/keyframes.txt) as the
// tools see it: named bones in degrees, named morph weights, eye offsets.
#pragma once

#include <string>

namespace qx::tools {

struct KeyframeRow {
    bool present = false;
    std::string title;
    float angles[75] = {};
    float morph[15] = {};
    float eyes[4] = {0.01f, 0.51f, 0.01f, 0.51f};
};

struct KeyframeTable {
    static constexpr int rowCount = 200;
    KeyframeRow rows[rowCount];
};

// Bone index of a name (0..24) or -1; morph target index (0..14) or -1.
int boneIndex(const std::string& name);
int morphIndex(const std::string& name);
const char* boneName(int index);
const char* morphName(int index);

// Reads the table; on a malformed line prints "file:line: reason" and returns false.
bool readKeyframeTable(const char* path, KeyframeTable& table);

}  // namespace qx::tools
