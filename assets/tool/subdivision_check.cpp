/*
 * Loads both blocks into a new mesh for each level of detail and subdivides it while standard
 * output is captured, because the refusals show up there as text. The captured text then decides
 * which vertices of the mesh are searched, and a second pass looks for open seams between groups.
 * Findings are traced back to source lines and gathered over all levels, so that a problem met at
 * several levels is reported once with the list of levels.
 */
#include "assets/tool/subdivision_check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/tool/record_block.h"
#include "mesh/character_mesh.h"
#include "mesh/text_records.h"

namespace qx::tool {

namespace {

// The start-up calls of subdivideMesh for levels of detail 1 to 5.
const std::vector<std::vector<int32_t>> levelSequences = {{-3}, {-2}, {0}, {0, -1}, {0, -2}};
// The neighbour tables are inspected for levels 0 up to and including this one.
constexpr int32_t deepestLevel = 2;

// Standard output of the mesh code, which reports refused items there.
class StdoutCapture {
public:
    // Redirects file descriptor 1 for the whole process, so nothing else should print while a
    // capture is active. Flushing first sends text already buffered to the real output instead of
    // the file. If the temporary file cannot be made, output stays where it was and finish returns
    // an empty string.
    StdoutCapture() {
        std::fflush(stdout);
        file = std::tmpfile();
        saved = dup(1);
        if (file && saved >= 0) dup2(fileno(file), 1);
    }
    // Flushes before switching back, or the last buffered text would go to the real output and be
    // missing from the result. It may be called twice: the members are reset, so the destructor's
    // call after an explicit one does nothing but flush.
    std::string finish() {
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, 1);
            close(saved);
            saved = -1;
        }
        std::string text;
        if (!file) return text;
        // The duplicated descriptor shares its file position with this stream, so after the
        // writing it stands at the end and must be moved back.
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
        file = nullptr;
        return text;
    }
    ~StdoutCapture() { finish(); }

private:
    FILE* file = nullptr;
    int saved = -1;
};

// The block as the start-up sees it: scrambled, then unscrambled.
std::vector<char> embeddedText(const TextSource& source, Diagnostics& diagnostics) {
    // The last four bytes are the record count and are left out of the text. The line count is
    // passed on separately.
    std::vector<unsigned char> block = buildRecordBlock(source, diagnostics);
    std::vector<char> text(block.begin(), block.end() - 4);
    text.push_back(0);  // a zero after the last record, as the scene's copies have
    unscrambleRecords(text.data(), static_cast<int32_t>(source.lines.size()));
    return text;
}

// The order by block, line and rule makes the map both merge equal findings and report them in
// source order.
struct Finding {
    int block;
    int line;
    std::string rule;
    bool operator<(const Finding& o) const {
        return block != o.block ? block < o.block : line != o.line ? line < o.line : rule < o.rule;
    }
};

class Checker {
public:
    // Keeps a reference only, so the character must outlive the checker.
    Checker(const CharacterSource& c) : character(c) {}

    // The loaded vertex a vertex stems from: itself, or an end of the edge
    // its midpoint sits on, followed down to level 0.
    SourceLine origin(const MeshVertex* v) const {
        while (v->level > 0 && v->edgeEnds[0]) v = v->edgeEnds[0];
        // A slot outside the character's table gives a default source line instead of an
        // out-of-range read.
        if (v->slot >= 0 && v->slot < static_cast<int32_t>(character.slots.size())) return character.slots[v->slot].from;
        return SourceLine{};
    }

    void note(const MeshVertex* v, const std::string& rule, int lod) {
        const SourceLine from = origin(v);
        findings[Finding{from.block, from.line, rule}].insert(lod);
    }

    // Must run while the mesh is alive, since the captured text holds addresses into its position
    // array. The text only tells that a kind of refusal happened, so for full tables the vertices
    // are searched to find where.
    void inspect(const CharacterMesh& mesh, const std::string& output, int lod) {
        const VertexStore& store = mesh.vertexStore;
        if (output.find("error 00002a") != std::string::npos) {
            for (int32_t s = 0; s < store.meshVertexCount; ++s) {
                const MeshVertex* v = store.meshVertices[s];
                for (int32_t level = 0; level <= deepestLevel; ++level) {
                    // A neighbour in the last place means that the table for this level is full.
                    if (v->neighbours[level][MeshVertex::neighbourCapacity - 1]) {
                        note(v, "vertex has more than 20 neighbours at subdivision level " + std::to_string(level),
                             lod);
                    }
                }
            }
        }
        if (output.find("error 00001a") != std::string::npos) {
            for (int32_t s = 0; s < store.meshVertexCount; ++s) {
                const MeshVertex* v = store.meshVertices[s];
                if (v->faceNormalCount == MeshVertex::faceNormalCapacity) {
                    note(v, "vertex is a corner of more than 20 subdivided triangles", lod);
                }
            }
        }
        // "error 0006a" is followed by the position addresses of the midpoint,
        // the refused opposite corner and the two recorded ones.
        for (size_t at = output.find("error 0006a"); at != std::string::npos;
             at = output.find("error 0006a", at + 1)) {
            const size_t ptr = output.find("location_ptr=", at);
            void* address = nullptr;
            if (ptr == std::string::npos || std::sscanf(output.c_str() + ptr, "location_ptr=%p", &address) != 1) {
                continue;
            }
            const float* position = static_cast<const float*>(address);
            // Each position takes four floats, so an offset of 12 belongs to vertex 3. Offsets
            // outside the mesh's vertices are ignored.
            const std::ptrdiff_t offset = position - store.positionArray;
            if (offset < 0 || offset / 4 >= store.meshVertexCount) continue;
            note(store.meshVertices[offset / 4], "edge of this vertex shared by three or more triangles", lod);
        }
        // Anything else the mesh code refuses.
        for (const char* code : {"error 00005a", "error 00007a", "error 00008a", "error 00009a", "error 00011a",
                                 "vertex qty exceeded"}) {
            if (output.find(code) != std::string::npos) {
                findings[Finding{0, 0, std::string("the mesh code reports '") + code + "'"}].insert(lod);
            }
        }
    }

    // Where two groups meet, every edge of a leaf must be an edge of a leaf
    // on the other side too. An edge that only one leaf uses while both its
    // ends are corners of another group's leaves is a seam refined to
    // different depths on its two sides: a T-junction, through which the
    // background shows in a crack.
    void inspectSeams(const CharacterMesh& mesh, int lod) {
        // If group 0 keeps edge 4-9 whole and group 1 splits it at vertex 12, edge 4-9 is used
        // once, and both its ends also belong to group 1, so it is noted. The halves 4-12 and 12-9
        // are not, because vertex 12 belongs to group 1 alone. One split edge thus gives one
        // finding.
        struct EdgeUse {
            int count = 0;
            int32_t group = 0;
        };
        std::map<std::pair<int32_t, int32_t>, EdgeUse> edges;
        std::map<int32_t, std::set<int32_t>> groupsAt;
        std::vector<const SubdivTriangle*> stack;
        for (int32_t g = 0; g < mesh.groupCount; ++g) {
            for (int32_t f = mesh.groupBegin(g); f < mesh.groupEnd(g); ++f) {
                // An explicit stack walks the triangle tree down to its leaves; only leaves add
                // edges.
                stack.assign(1, &mesh.faces[f]);
                while (!stack.empty()) {
                    const SubdivTriangle* t = stack.back();
                    stack.pop_back();
                    if (!t->isLeaf) {
                        for (const SubdivTriangle* c : {t->child1, t->child0, t->child2, t->childCentre}) {
                            if (c) stack.push_back(c);
                        }
                        continue;
                    }
                    const MeshVertex* corners[3] = {t->corner0, t->corner1, t->corner2};
                    for (int k = 0; k < 3; ++k) {
                        const int32_t a = corners[k]->slot, b = corners[(k + 1) % 3]->slot;
                        // With the smaller slot first, neighbouring triangles that run along the
                        // edge in opposite directions share one entry.
                        EdgeUse& use = edges[{std::min(a, b), std::max(a, b)}];
                        ++use.count;
                        // Overwritten by each use, but read only for edges used once, where it is
                        // exact.
                        use.group = g;
                        groupsAt[a].insert(g);
                    }
                }
            }
        }
        const VertexStore& store = mesh.vertexStore;
        for (const auto& [edge, use] : edges) {
            // An edge used once may also be an ordinary border of the mesh; the search for another
            // group at both ends tells the two apart.
            if (use.count != 1) continue;
            const std::set<int32_t>& atA = groupsAt[edge.first];
            const std::set<int32_t>& atB = groupsAt[edge.second];
            for (int32_t other : atA) {
                if (other == use.group || atB.count(other) == 0) continue;
                note(store.meshVertices[edge.first],
                     std::string("open edge where the groups ") + mesh.groupNames[use.group] + " and " +
                         mesh.groupNames[other] + " meet: refined to different depths on its two sides",
                     lod);
                break;
            }
        }
    }

    void report(Diagnostics& diagnostics) const {
        for (const auto& [finding, lods] : findings) {
            std::string which;
            // Levels come out in ascending order, for example "3, 4, 5", because they are kept in
            // a set.
            for (int lod : lods) which += (which.empty() ? "" : ", ") + std::to_string(lod);
            diagnostics.report(character.fileNames[finding.block], finding.line,
                               finding.rule + " (level of detail " + which + ")");
        }
    }

    const CharacterSource& character;
    std::map<Finding, std::set<int>> findings;
};

// The parser must see the same slots, triangles (quads split alike) and
// groups as this tool's reading, which the messages' source lines come from.
bool readsAlike(const CharacterMesh& mesh, const CharacterSource& character) {
    // The counts are compared first, so the loops below can index both sides with the same number.
    if (mesh.vertexStore.meshVertexCount != static_cast<int32_t>(character.slots.size()) ||
        mesh.faceCount != static_cast<int32_t>(character.triangles.size()) ||
        mesh.groupCount != static_cast<int32_t>(character.groups.size())) {
        return false;
    }
    for (int32_t t = 0; t < mesh.faceCount; ++t) {
        const SubdivTriangle& face = mesh.faces[t];
        const int* c = character.triangles[t].corners;
        if (face.corner0->slot != c[0] || face.corner1->slot != c[1] || face.corner2->slot != c[2]) return false;
    }
    for (int32_t g = 0; g < mesh.groupCount; ++g) {
        if (mesh.groupBegin(g) != character.groups[g].firstTriangle || mesh.groupEnd(g) != character.groups[g].endTriangle) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Stops at the first level if the parser and this tool disagree, because the source lines of any
// findings would then be unreliable.
void checkSubdivision(const CharacterSource& character, const TextSource& first, const TextSource& second,
                      Diagnostics& diagnostics) {
    std::vector<char> blocks[2] = {embeddedText(first, diagnostics), embeddedText(second, diagnostics)};
    const int32_t counts[2] = {static_cast<int32_t>(first.lines.size()), static_cast<int32_t>(second.lines.size())};
    Checker checker(character);
    for (size_t i = 0; i < levelSequences.size(); ++i) {
        const int lod = static_cast<int>(i) + 1;
        StdoutCapture capture;
        // A new mesh for each level keeps one level's subdivision from building on that of the
        // level before.
        auto mesh = std::make_unique<CharacterMesh>();
        const int32_t n = mesh->parseMeshBlock(blocks[0].data(), counts[0], 0);
        // The second block needs the value returned for the first, so the two calls cannot be
        // swapped.
        mesh->parseMeshBlock(blocks[1].data(), counts[1], n);
        const bool sameReading = readsAlike(*mesh, character);
        if (sameReading) {
            for (int32_t selector : levelSequences[i]) mesh->subdivideMesh(selector);
        }
        // Capturing ends before anything is reported or inspected, and the mesh stays alive for
        // both inspections.
        const std::string output = capture.finish();
        if (!sameReading) {
            diagnostics.report(first.name, 0, "the parser reads the character differently from this tool");
            return;
        }
        checker.inspect(*mesh, output, lod);
        checker.inspectSeams(*mesh, lod);
    }
    checker.report(diagnostics);
}

}  // namespace qx::tool
