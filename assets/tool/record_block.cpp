/*
 * Copies each line into its own slot of a zero-filled buffer, scrambles all the records in place
 * and then writes the unscrambled count behind them.
 */
#include "assets/tool/record_block.h"

#include <cstdint>
#include <cstring>

#include "assets/scramble.h"

namespace qx::tool {

std::vector<unsigned char> buildRecordBlock(const TextSource& source, Diagnostics& diagnostics) {
    const int32_t count = static_cast<int32_t>(source.lines.size());
    std::vector<unsigned char> block(static_cast<size_t>(count) * assets::recordBytes + 4, 0);
    char* text = reinterpret_cast<char*>(block.data());
    for (int32_t r = 0; r < count; ++r) {
        const std::string& line = source.lines[r];
        // At most 39 bytes are copied, so the zero that ends the text in its record survives.
        std::memcpy(text + assets::recordBytes * r, line.data(), line.size() < 39 ? line.size() : 39);
    }
    const int32_t failed = assets::scrambleRecords(text, count);
    if (failed >= 0) {
        diagnostics.report(source.name, failed / assets::recordBytes + 1, "line cannot be scrambled");
    }
    const uint32_t n = static_cast<uint32_t>(count);
    unsigned char* tail = block.data() + static_cast<size_t>(count) * assets::recordBytes;
    // A count of 300 is stored as 2c 01 00 00 (hex).
    tail[0] = static_cast<unsigned char>(n);
    tail[1] = static_cast<unsigned char>(n >> 8);
    tail[2] = static_cast<unsigned char>(n >> 16);
    tail[3] = static_cast<unsigned char>(n >> 24);
    return block;
}

}  // namespace qx::tool
