// The two character blocks read as the start-up parses them: vertex slots
// with exact-coordinate merging across both blocks, the index map, root
// triangles (quads split as the runtime splits them), groups and morph marks,
// each item remembering the source line it came from.
#pragma once

#include <string>
#include <vector>

#include "assets/tool/diagnostics.h"
#include "assets/tool/text_source.h"

namespace qx::tool {

struct SourceLine {
    int block = 0;  // 0 or 1
    int line = 0;   // 1-based line of that block's file
};

struct VertexSlot {
    float x = 0, y = 0, z = 0;
    SourceLine from;           // the vertex line that created the slot
    bool placeholder = false;  // stands in for a merged line; no face uses it
    bool marked = false;       // a corner of a face or eye triangle
};

struct IndexEntry {
    int slot = 0;      // the vertex the entry refers to
    int number = 0;    // its 1-based vertex number within its block
    SourceLine from;
};

struct RootTriangle {
    int corners[3] = {0, 0, 0};  // slots
    int group = -1;
    SourceLine from;
};

struct SourceGroup {
    std::string name;
    int firstTriangle = 0;
    int endTriangle = 0;
    SourceLine from;
};

struct CharacterSource {
    std::string fileNames[2];
    std::vector<VertexSlot> slots;
    std::vector<IndexEntry> indexMap;
    std::vector<RootTriangle> triangles;
    std::vector<SourceGroup> groups;
    int blockFirstEntry[2] = {0, 0};
    int blockVertexLines[2] = {0, 0};

    // Index-map entry of vertex line `number` (1-based) of `block`, or -1.
    int entryOf(int block, int number) const;
    std::string where(const SourceLine& from) const;
};

// The diagonal a quad is split along, as the runtime chooses it: 1 for the
// diagonal from corner 1 to corner 3, 0 for the one from corner 2 to corner 4.
int chooseDiagonal(const float p1[3], const float p2[3], const float p3[3], const float p4[3]);

// Reads both blocks, reporting every line that breaks a rule of the format
// or a limit of the runtime's tables.
CharacterSource readCharacter(const TextSource& first, const TextSource& second, Diagnostics& diagnostics);

// Checks the base mesh: repeated corners, zero area, edges of three or more
// triangles, vertices with more than 20 neighbours or 20 triangles.
void checkCharacterTopology(const CharacterSource& character, Diagnostics& diagnostics);

}  // namespace qx::tool
