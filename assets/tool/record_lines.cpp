/*
 * Tests each line's length and characters independently, so one line can give both messages, while
 * a block with too many lines ends the check at the first excess line.
 */
#include "assets/tool/record_lines.h"

#include <cstdio>

#include "assets/scramble.h"

namespace qx::tool {

void checkRecordLines(const TextSource& source, Diagnostics& diagnostics) {
    const int maxLines = assets::keyLimit / assets::recordBytes;
    for (size_t i = 0; i < source.lines.size(); ++i) {
        const std::string& line = source.lines[i];
        const int number = static_cast<int>(i) + 1;
        if (number > maxLines) {
            diagnostics.report(source.name, number, "more than " + std::to_string(maxLines) + " lines in one block");
            return;
        }
        if (line.size() > 39) diagnostics.report(source.name, number, "line longer than 39 characters");
        for (char c : line) {
            if (!assets::isScramblable(c)) {
                char rule[64];
                // The cast keeps a byte such as 0xe9 from being sign-extended and printed as
                // 0xffffffe9.
                std::snprintf(rule, sizeof rule, "character 0x%02x cannot be stored (printable ASCII only)",
                              static_cast<unsigned char>(c));
                diagnostics.report(source.name, number, rule);
                // One message per line is enough, so the first refused character ends the scan.
                break;
            }
        }
    }
}

}  // namespace qx::tool
