// The morph targets source and the table built from it: one block of 45
// floats (15 targets x, y, z) for every index-map entry whose vertex is a
// morph vertex, in index-map order, as the morph loader consumes them.
#pragma once

#include <vector>

#include "assets/tool/character_source.h"
#include "assets/tool/diagnostics.h"
#include "assets/tool/text_source.h"

namespace qx::tool {

std::vector<float> buildMorphTable(const TextSource& source, const CharacterSource& character,
                                   Diagnostics& diagnostics);

}  // namespace qx::tool
