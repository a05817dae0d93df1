// The preparing tool's findings: one "FILE:LINE: rule" message per broken
// rule, collected so that a run reports every problem of the sources at once.
#pragma once

#include <string>
#include <vector>

namespace qx::tool {

class Diagnostics {
public:
    void report(const std::string& file, int line, const std::string& rule);
    bool empty() const { return messages.empty(); }
    // Prints every message to stderr, one a line.
    void print() const;

    std::vector<std::string> messages;
};

}  // namespace qx::tool
