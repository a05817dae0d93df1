// Runs the plug-in's own parser and start-up subdivision for every level of
// detail on the character blocks, exactly as they will be embedded, and
// reports every item the vertex operations refuse (full neighbour tables,
// full face-normal lists, a third triangle on an edge) at the source line of
// the vertex concerned.
#pragma once

#include "assets/tool/character_source.h"
#include "assets/tool/diagnostics.h"
#include "assets/tool/text_source.h"

namespace qx::tool {

void checkSubdivision(const CharacterSource& character, const TextSource& first, const TextSource& second,
                      Diagnostics& diagnostics);

}  // namespace qx::tool
