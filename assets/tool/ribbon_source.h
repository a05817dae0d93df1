// Checks of the ribbon mesh against what the ribbon loader relies on.
#pragma once

#include "assets/tool/diagnostics.h"
#include "assets/tool/text_source.h"

namespace qx::tool {

// Vertex lines 'v x y z' (at most 300), triangle lines 'f a b c' (at most
// 100) naming vertices read before them, the second corner differing from
// the other two and one edge strictly shorter than the others (it becomes
// the ribbon's root). Returns the number of faces read.
int checkRibbons(const TextSource& source, Diagnostics& diagnostics);

}  // namespace qx::tool
