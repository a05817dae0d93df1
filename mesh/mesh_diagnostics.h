// Reports a refused item of mesh data: the code on standard output with a
// line end, and the same code as the log file's line. Loading goes on.
#pragma once

namespace qx {

void reportMeshError(const char* code);

}  // namespace qx
