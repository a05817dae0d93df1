// Writes an RGBA image (top row first) as a PNG file with stored, uncompressed
// deflate blocks: no image library is needed, on Linux or Windows.
#pragma once

#include <cstdint>
#include <string>

namespace qx::test {

bool writeStoredPng(const std::string& path, const unsigned char* rgba, int32_t width, int32_t height);

}  // namespace qx::test
