// The bone and morph-target names that the choreography and morph sources use.
#pragma once

namespace qx::tool {

constexpr int boneCount = 25;
constexpr int morphTargetCount = 15;

extern const char* const boneNames[boneCount];
extern const char* const morphTargetNames[morphTargetCount];

// Index of a name in the table, or -1.
int boneIndex(const char* name);
int morphTargetIndex(const char* name);

}  // namespace qx::tool
