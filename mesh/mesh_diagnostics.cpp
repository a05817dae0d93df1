/*
 * Prints an error code, then passes it on to writeLogFile.
 */
#include "mesh/mesh_diagnostics.h"

#include <cstdio>

#include "window/system.h"

namespace qx {

void reportMeshError(const char* code) {
    std::printf("%s\n", code);
    writeLogFile(code);
}

}  // namespace qx
