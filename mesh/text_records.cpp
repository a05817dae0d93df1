/*
 * Decodes embedded text records in place and reads the count stored behind them.
 */
#include "mesh/text_records.h"

#include "assets/scramble.h"

namespace qx {

void unscrambleRecords(char* block, int32_t recordCount) {
    for (int32_t r = 0; r < recordCount; ++r) {
        char* record = recordText(block, r);
        int32_t i = 0;
        for (; i < assets::recordBytes && record[i] != 0; ++i) {
            // The key position runs on across the whole block instead of restarting with each
            // record: with 40-byte records, character 5 of record 2 uses position 85.
            const int32_t k = assets::recordBytes * r + i;
            record[i] = static_cast<char>(
                assets::unscrambleChar(static_cast<signed char>(record[i]), assets::recordKeyDigit(k)));
        }
        if (i == assets::recordBytes) record[assets::recordBytes - 1] = 0;
    }
}

int32_t storedRecordCount(const char* block, int32_t recordCount) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(recordText(block, recordCount));
    // Bytes 2, 1, 0, 0 give 2 + 256 = 258.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace qx
