/*
 * Parses two blocks of vertex, group and face lines into one shared mesh, then checks that mesh
 * separately. The blocks are read in order, because the second appends to the slots, triangles and
 * groups of the first and may merge with its vertices. Face numbers count within their own block
 * and reach a slot through the index map, so vertex lines must come before the faces that use
 * them. A line that breaks a rule is reported and reading continues, so one run collects many
 * findings.
 */
#include "assets/tool/character_source.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "assets/tool/record_lines.h"
#include "mesh/character_mesh.h"

namespace qx::tool {

namespace {

constexpr int maxTriangles = 2000;
constexpr int maxGroups = 20;
constexpr int maxNameLength = 49;
constexpr int maxNeighbours = 20;
constexpr const char* groupLetters = "bhcefls";

// Adds a loaded vertex the way the vertex store does: the first slot with
// exactly these coordinates (placeholders included, at the origin) takes the
// entry, and a placeholder keeps the slot and entry counts equal.
int addLoadedVertex(CharacterSource& character, float x, float y, float z, SourceLine from) {
    for (size_t s = 0; s < character.slots.size(); ++s) {
        VertexSlot& slot = character.slots[s];
        // The comparison is exact, so vertices that differ in the last bit stay apart. Unused
        // placeholders sit at 0 0 0, so a vertex line at the origin takes the first of them
        // instead of a new slot.
        if (slot.x == x && slot.y == y && slot.z == z) {
            if (slot.placeholder) {
                // A placeholder that a line merges with becomes that vertex.
                slot.placeholder = false;
                slot.from = from;
            }
            // Each call appends exactly one slot, merged or not. Lines A, B, A give slots A, B,
            // placeholder and return 0, 1, 0.
            VertexSlot placeholder;
            placeholder.placeholder = true;
            placeholder.from = from;
            character.slots.push_back(placeholder);
            return static_cast<int>(s);
        }
    }
    VertexSlot slot;
    slot.x = x;
    slot.y = y;
    slot.z = z;
    slot.from = from;
    character.slots.push_back(slot);
    return static_cast<int>(character.slots.size()) - 1;
}

// Reads one block into the shared character. A fresh reader per block starts with groupSeen false,
// so faces of the second block cannot fall into the last group of the first.
struct BlockReader {
    CharacterSource& character;
    Diagnostics& diagnostics;
    const TextSource& source;
    int block;
    bool groupSeen = false;

    void report(int line, const std::string& rule) { diagnostics.report(source.name, line, rule); }

    void vertexLine(const std::vector<std::string>& words, int line) {
        float v[3];
        if (words.size() != 4 || words[0] != "v" || !readFloat(words[1], v[0]) || !readFloat(words[2], v[1]) ||
            !readFloat(words[3], v[2])) {
            report(line, "vertex line must be 'v x y z' with three decimal numbers");
            return;
        }
        IndexEntry entry;
        // Only a well-formed line advances the number. After a rejected vertex line the following
        // vertices are numbered one lower than their place in the file, which can lead to further
        // reports from face lines.
        entry.number = ++character.blockVertexLines[block];
        entry.from = {block, line};
        entry.slot = addLoadedVertex(character, v[0], v[1], v[2], entry.from);
        character.indexMap.push_back(entry);
    }

    void groupLine(const std::vector<std::string>& words, int line) {
        if (words.size() != 2 || words[0] != "g") {
            report(line, "group line must be 'g name' with one word");
            return;
        }
        const std::string& name = words[1];
        if (static_cast<int>(name.size()) > maxNameLength) {
            report(line, "group name longer than 49 characters");
            return;
        }
        // This report does not return: the group is still added, so the faces after it have a
        // group to belong to.
        if (std::string(groupLetters).find(name[0]) == std::string::npos) {
            report(line, "group name must begin with one of the letters b h c e f l s");
        }
        if (static_cast<int>(character.groups.size()) >= maxGroups) {
            report(line, "more than 20 groups in both blocks");
            return;
        }
        if (!character.groups.empty()) character.groups.back().endTriangle = static_cast<int>(character.triangles.size());
        SourceGroup group;
        group.name = name;
        // The range is half open and starts empty; faceLine moves its end as triangles arrive.
        group.firstTriangle = group.endTriangle = static_cast<int>(character.triangles.size());
        group.from = {block, line};
        character.groups.push_back(group);
        groupSeen = true;
    }

    void faceLine(const std::vector<std::string>& words, int line) {
        // The fourth number stays -1 when the line gives three, and that value selects the
        // triangle path below.
        int numbers[4] = {0, 0, 0, -1};
        const size_t count = words.size() - 1;
        bool ok = words[0] == "f" && (count == 3 || count == 4);
        for (size_t i = 0; ok && i < count; ++i) ok = readInt(words[i + 1], numbers[i]);
        if (!ok) {
            report(line, "face line must be 'f a b c [d]' with plain vertex numbers");
            return;
        }
        const int corners = numbers[3] == -1 ? 3 : 4;
        for (int i = 0; i < corners; ++i) {
            // The limit is the count of vertex lines read so far in this block, so a face can
            // refer neither forward nor into the other block.
            if (numbers[i] < 1 || numbers[i] > character.blockVertexLines[block]) {
                report(line, "vertex number " + std::to_string(numbers[i]) + " refers to no vertex read so far");
                return;
            }
        }
        if (!groupSeen) {
            report(line, "face line before the first group line of its file");
            return;
        }
        // A quad needs room for two triangles, and testing before storing keeps it from being half
        // added. With 1999 triangles present, a triangle still fits but a quad is refused.
        const int added = corners == 3 ? 1 : 2;
        if (static_cast<int>(character.triangles.size()) + added > maxTriangles) {
            report(line, "more than 2000 root triangles in both blocks");
            return;
        }
        int slot[4];
        for (int i = 0; i < corners; ++i) {
            // Converts a number within the block to a shared slot. If the block's first entry is
            // 500, vertex 3 is entry 502, whose slot may be an earlier one after a merge.
            slot[i] = character.indexMap[character.blockFirstEntry[block] + numbers[i] - 1].slot;
        }
        RootTriangle t;
        t.group = static_cast<int>(character.groups.size()) - 1;
        t.from = {block, line};
        auto push = [&](int a, int b, int c) {
            t.corners[0] = slot[a];
            t.corners[1] = slot[b];
            t.corners[2] = slot[c];
            character.triangles.push_back(t);
        };
        if (corners == 3) {
            push(0, 1, 2);
        } else {
            float p[4][3];
            for (int i = 0; i < 4; ++i) {
                const VertexSlot& v = character.slots[slot[i]];
                p[i][0] = v.x;
                p[i][1] = v.y;
                p[i][2] = v.z;
            }
            // Both splits keep the winding of the quad: the two triangles run along the shared
            // diagonal in opposite directions. Result 1 cuts between slot[0] and slot[2], the
            // other between slot[1] and slot[3].
            if (chooseDiagonal(p[0], p[1], p[2], p[3]) == 1) {
                push(0, 2, 3);
                push(2, 0, 1);
            } else {
                push(1, 3, 0);
                push(3, 1, 2);
            }
        }
        // Kept current after every face, since markMorphVertices relies on the last group's range
        // at the end of the block, when no further group line closes it.
        character.groups.back().endTriangle = static_cast<int>(character.triangles.size());
    }

    void read() {
        checkRecordLines(source, diagnostics);
        // Must be taken before the first vertex line of the block is added, because face lookups
        // and entryOf count from it.
        character.blockFirstEntry[block] = static_cast<int>(character.indexMap.size());
        for (size_t i = 0; i < source.lines.size(); ++i) {
            const std::string& text = source.lines[i];
            const int line = static_cast<int>(i) + 1;
            if (text.empty()) continue;
            const std::vector<std::string> words = splitWords(text);
            // Only a second letter n keeps a v line away from vertexLine; such a line is accepted
            // and ignored in the last branch. Something like "vt" does go to vertexLine and is
            // reported there.
            if (text[0] == 'v' && (text.size() < 2 || text[1] != 'n')) {
                vertexLine(words, line);
            } else if (text[0] == 'g') {
                groupLine(words, line);
            } else if (text[0] == 'f') {
                // In the branch after this one, isCommentOrBlank is tested before words[0], so a
                // line of blanks is accepted without looking for a first word.
                faceLine(words, line);
            } else if (!(text[0] == '#' || isCommentOrBlank(text) || (text.size() > 1 && text[0] == 'v') ||
                         words[0] == "o" || words[0] == "s" || words[0] == "usemtl" || words[0] == "mtllib")) {
                report(line, "line is not a vertex, group, face or comment line");
            }
        }
    }
};

// Marks the corners of every face and eye triangle, as the parser does at
// the end of each block over all groups read so far.
void markMorphVertices(CharacterSource& character) {
    // The second call walks the first block's groups again, which is harmless because marks are
    // only ever set. Marks belong to slots, so a merged vertex shared with another group is marked
    // too.
    for (const SourceGroup& g : character.groups) {
        if (g.name[0] != 'f' && g.name[0] != 'e') continue;
        for (int t = g.firstTriangle; t < g.endTriangle; ++t) {
            for (int c : character.triangles[t].corners) character.slots[c].marked = true;
        }
    }
}

}  // namespace

// Numbers start at 1: with 10 vertex lines in the block, 0 and 11 give -1, and 10 gives the
// block's last entry.
int CharacterSource::entryOf(int block, int number) const {
    if (block < 0 || block > 1 || number < 1 || number > blockVertexLines[block]) return -1;
    return blockFirstEntry[block] + number - 1;
}

std::string CharacterSource::where(const SourceLine& from) const { return fileNames[from.block]; }

int chooseDiagonal(const float p1[3], const float p2[3], const float p3[3], const float p4[3]) {
    return quadDiagonal(p1, p2, p3, p4, nullptr);
}

CharacterSource readCharacter(const TextSource& first, const TextSource& second, Diagnostics& diagnostics) {
    CharacterSource character;
    character.fileNames[0] = first.name;
    character.fileNames[1] = second.name;
    const TextSource* blocks[2] = {&first, &second};
    for (int b = 0; b < 2; ++b) {
        BlockReader reader{character, diagnostics, *blocks[b], b};
        reader.read();
        markMorphVertices(character);
    }
    return character;
}

// Works on finished triangles, so both blocks must have been read. One pass collects edge uses,
// neighbours and triangle counts; the per-vertex limits are tested afterwards, when the totals are
// complete.
void checkCharacterTopology(const CharacterSource& character, Diagnostics& diagnostics) {
    std::map<std::pair<int, int>, int> edgeUses;
    std::vector<std::set<int>> neighbours(character.slots.size());
    std::vector<int> triangleCount(character.slots.size(), 0);
    for (const RootTriangle& t : character.triangles) {
        const std::string& file = character.where(t.from);
        const int* c = t.corners;
        // Skipped entirely, since a repeated corner would make a vertex its own neighbour and
        // count it twice.
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
            diagnostics.report(file, t.from.line, "degenerate triangle: two corners are the same vertex");
            continue;
        }
        const VertexSlot& a = character.slots[c[0]];
        const VertexSlot& b = character.slots[c[1]];
        const VertexSlot& d = character.slots[c[2]];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // Only an exactly zero cross product is reported, so a very thin triangle passes. The
        // triangle still counts towards the edge and vertex totals below.
        if (nx == 0 && ny == 0 && nz == 0) {
            diagnostics.report(file, t.from.line, "degenerate triangle: its corners lie on one line");
        }
        for (int e = 0; e < 3; ++e) {
            const int p = c[e], q = c[(e + 1) % 3];
            // Ordering the pair makes both directions one edge: 7 to 3 and 3 to 7 share the key
            // (3, 7).
            const std::pair<int, int> key(std::min(p, q), std::max(p, q));
            // Testing for exactly 3 reports an edge once, at its third triangle; a fourth adds no
            // message.
            if (++edgeUses[key] == 3) {
                diagnostics.report(file, t.from.line, "edge shared by three or more triangles");
            }
            neighbours[p].insert(q);
            neighbours[q].insert(p);
        }
        for (int e = 0; e < 3; ++e) ++triangleCount[c[e]];
    }
    for (size_t s = 0; s < character.slots.size(); ++s) {
        const VertexSlot& v = character.slots[s];
        // Both limits are needed. An open fan of 20 triangles around a vertex passes the triangle
        // limit but has 21 neighbours, while a closed fan of 20 has only 20.
        if (static_cast<int>(neighbours[s].size()) > maxNeighbours) {
            diagnostics.report(character.where(v.from), v.from.line, "vertex has more than 20 neighbours");
        }
        if (triangleCount[s] > maxNeighbours) {
            diagnostics.report(character.where(v.from), v.from.line, "vertex is a corner of more than 20 triangles");
        }
    }
}

}  // namespace qx::tool
