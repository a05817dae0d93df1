/*
 * Formats findings as they come and keeps them in that order; nothing reaches stderr until print
 * is called.
 */
#include "assets/tool/diagnostics.h"

#include <cstdio>

namespace qx::tool {

void Diagnostics::report(const std::string& file, int line, const std::string& rule) {
    messages.push_back(file + ":" + std::to_string(line) + ": " + rule);
}

void Diagnostics::print() const {
    for (const std::string& m : messages) std::fprintf(stderr, "%s\n", m.c_str());
}

}  // namespace qx::tool
