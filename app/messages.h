// The program's own messages: one line each on standard error, prefixed with
// the program's name. Standard output belongs to the plug-in's diagnostics.
#pragma once

namespace qx {

void printMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qx
