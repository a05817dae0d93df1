#include "skeleton/keyframe.h"

#include "scene/shared_globals.h"

namespace qx {

// Every array starts zero-filled, so that no field of a record that the
// library has not filled yet holds stray memory.
Keyframe::Keyframe()
    : angles{}, morph{}, slotKeyframes{}, slotWeights{}, eyes{}, reserved0(0), followUp(-1), reserved1(-1) {
    for (int i = 0; i < 4; ++i) eyes[i] = eyeOffsets[i];
}

}  // namespace qx
