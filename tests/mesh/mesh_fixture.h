// Small meshes for the mesh tests and benchmarks, written as the embedded
// data is: one text line per 40-byte record.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/character_mesh.h"

namespace qx::test {

inline std::vector<char> recordBlock(const std::vector<std::string>& lines) {
    std::vector<char> block(lines.size() * CharacterMesh::recordSize, '\0');
    for (size_t r = 0; r < lines.size(); ++r) {
        const size_t n = std::min<size_t>(lines[r].size(), CharacterMesh::recordSize - 1);
        std::memcpy(&block[r * CharacterMesh::recordSize], lines[r].data(), n);
    }
    return block;
}

inline std::string vertexLine(float x, float y, float z) {
    char text[64];
    std::snprintf(text, sizeof text, "v %.9g %.9g %.9g", x, y, z);
    return text;
}

inline std::string faceLine(int a, int b, int c) {
    return "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
}

// A grid of columns x rows vertices, vertex (i, j) numbered 1 + i + columns * j
// at (i, j, z) with z varying so that no two coincide. Every cell is split
// along its (i, j)-(i + 1, j + 1) diagonal. Closed, the grid wraps both ways
// into a torus on which every vertex has valence 6.
struct GridMesh {
    int columns;
    int rows;
    bool closed;

    int number(int i, int j) const { return 1 + (i % columns) + columns * (j % rows); }
    static float x(int i, int) { return static_cast<float>(i); }
    static float y(int, int j) { return static_cast<float>(j); }
    static float z(int i, int j) { return 0.25f * static_cast<float>((i * i + 3 * j) % 5); }

    std::vector<std::string> vertexLines() const {
        std::vector<std::string> lines;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) lines.push_back(vertexLine(x(i, j), y(i, j), z(i, j)));
        return lines;
    }
    std::vector<std::string> faceLines() const {
        std::vector<std::string> lines;
        const int cellColumns = closed ? columns : columns - 1;
        const int cellRows = closed ? rows : rows - 1;
        for (int j = 0; j < cellRows; ++j) {
            for (int i = 0; i < cellColumns; ++i) {
                lines.push_back(faceLine(number(i, j), number(i + 1, j), number(i + 1, j + 1)));
                lines.push_back(faceLine(number(i, j), number(i + 1, j + 1), number(i, j + 1)));
            }
        }
        return lines;
    }
    std::vector<std::string> lines(const char* group) const {
        std::vector<std::string> all = vertexLines();
        all.push_back(std::string("g ") + group);
        for (const std::string& f : faceLines()) all.push_back(f);
        return all;
    }
};

inline int32_t parseLines(CharacterMesh& mesh, const std::vector<std::string>& lines, int32_t firstIndex = 0) {
    const std::vector<char> block = recordBlock(lines);
    return mesh.parseMeshBlock(block.data(), static_cast<int32_t>(lines.size()), firstIndex);
}

}  // namespace qx::test
