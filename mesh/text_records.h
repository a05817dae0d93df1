// Text record blocks: runs of fixed 40-byte records, each one zero-terminated
// line, in which the character and ribbon meshes are embedded.
#pragma once

#include <cstdint>

namespace qx {

// Turns the stored form of a block into plain text, in place. Each record is
// visited up to its zero byte; a record that lacks one within its 40 bytes is
// visited to its end only and its last byte becomes the zero, so a damaged
// block can never lead a reader into the next record or past the block.
void unscrambleRecords(char* block, int32_t recordCount);

// The text of record r of a block.
inline char* recordText(char* block, int32_t r) { return block + 40 * r; }
inline const char* recordText(const char* block, int32_t r) { return block + 40 * r; }

// The record count stored right after the last of `recordCount` records
// (little-endian), as the embedded blocks carry it.
int32_t storedRecordCount(const char* block, int32_t recordCount);

}  // namespace qx
