// A text source cut into 40-byte records (the line, a zero byte, zero
// padding), scrambled, with the record count appended little-endian: the
// form in which a text block is embedded.
#pragma once

#include <vector>

#include "assets/tool/diagnostics.h"
#include "assets/tool/text_source.h"

namespace qx::tool {

// The lines must already have passed checkRecordLines.
std::vector<unsigned char> buildRecordBlock(const TextSource& source, Diagnostics& diagnostics);

}  // namespace qx::tool
