// Checks shared by every source that is embedded as text records: each line
// must fit a 40-byte record and consist of characters the scrambling stores.
#pragma once

#include "assets/tool/diagnostics.h"
#include "assets/tool/text_source.h"

namespace qx::tool {

void checkRecordLines(const TextSource& source, Diagnostics& diagnostics);

}  // namespace qx::tool
