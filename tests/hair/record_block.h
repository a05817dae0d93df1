// Builds a block of 40-byte zero-padded text records, the form in which the
// ribbon mesh reaches the loader.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace qx::test {

inline std::vector<char> recordBlock(const std::vector<std::string>& lines) {
    std::vector<char> block(40 * lines.size(), '\0');
    for (size_t r = 0; r < lines.size(); ++r) {
        std::memcpy(block.data() + 40 * r, lines[r].data(), lines[r].size() < 40 ? lines[r].size() : 40);
    }
    return block;
}

}  // namespace qx::test
