/*
 * Formats each message in a 1024-byte buffer, cutting longer text to 1023 bytes, and prints it to
 * stderr.
 */
#include "app/messages.h"

#include <cstdarg>
#include <cstdio>

namespace qx {

void printMessage(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fprintf(stderr, "quavertix: %s\n", line);
}

}  // namespace qx
