/*
 * Looks names up by linear, case-sensitive comparison in two fixed tables, where a name's position
 * is its number.
 */
#include "assets/tool/names.h"

#include <cstring>

namespace qx::tool {

// Reordering changes the numbers boneIndex returns: "head" is 0, "root" 24, and fingers_l (18)
// comes before fingers_r (19).
const char* const boneNames[boneCount] = {
    "head",    "hip_r",      "thigh_r",    "shin_r",    "foot_r",      "hip_l",      "thigh_l",
    "shin_l",  "foot_l",     "spine",      "shoulder_r", "upperarm_r", "forearm_r",  "hand_r",
    "shoulder_l", "upperarm_l", "forearm_l", "hand_l",   "fingers_l",   "fingers_r",  "marker20",
    "marker21", "marker22",  "marker23",   "root"};

// buildMorphTable accepts a target line only if its number equals the position here, as in 'target
// 2 smile'.
const char* const morphTargetNames[morphTargetCount] = {
    "blink_r", "blink_l",  "smile",     "mouth_open", "mouth_o",   "mouth_wide", "brows_up", "brows_down",
    "brow_r_up", "brow_l_up", "cheeks_up", "jaw_left", "jaw_right", "pucker",     "mouth_sad"};

namespace {
int find(const char* const* table, int count, const char* name) {
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(table[i], name) == 0) return i;
    }
    return -1;
}
}  // namespace

int boneIndex(const char* name) { return find(boneNames, boneCount, name); }
int morphTargetIndex(const char* name) { return find(morphTargetNames, morphTargetCount, name); }

}  // namespace qx::tool
