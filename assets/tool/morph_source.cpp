/*
 * Turns the lines of the morph source into one flat float table while checking each line against
 * the character. A target line sets the current target, and the displacement lines after it are
 * stored per merged vertex slot under that target. Only after the last line is the index map
 * walked to copy each slot's floats out. A table comes back even after reported problems, so the
 * caller must look at the diagnostics before using it.
 */
#include "assets/tool/morph_source.h"

#include <array>
#include <cstdlib>
#include <map>

#include "assets/tool/names.h"

namespace qx::tool {

namespace {

constexpr int floatsPerVertex = 3 * morphTargetCount;

// "B:N" with B 1 or 2 and N a vertex line number of that block.
bool readVertexReference(const std::string& word, int& block, int& number) {
    // A word such as "1:" leaves an empty second part, and "1:2:3" leaves "2:3"; readInt refuses
    // both.
    const size_t colon = word.find(':');
    if (colon == std::string::npos) return false;
    return readInt(word.substr(0, colon), block) && readInt(word.substr(colon + 1), number);
}

}  // namespace

std::vector<float> buildMorphTable(const TextSource& source, const CharacterSource& character,
                                   Diagnostics& diagnostics) {
    // Displacements per vertex slot, so that merged vertex lines share them
    // whichever of their entries the loader copies last.
    std::map<int, std::array<float, floatsPerVertex>> perSlot;
    std::map<std::pair<int, int>, int> listedAt;  // (slot, target) -> line
    // -1 means no target line yet, and -2 means the last one was refused, so its displacements are
    // skipped without further messages.
    int target = -1;
    for (size_t i = 0; i < source.lines.size(); ++i) {
        const std::string& text = source.lines[i];
        const int line = static_cast<int>(i) + 1;
        if (isCommentOrBlank(text)) continue;
        const std::vector<std::string> words = splitWords(text);
        if (words[0] == "target") {
            int k = -1;
            if (words.size() != 3 || !readInt(words[1], k)) {
                diagnostics.report(source.name, line, "target line must be 'target K name'");
                continue;
            }
            if (k != target + 1) {
                diagnostics.report(source.name, line, "targets must be numbered 0 to 14 in order");
            }
            target = k;
            // The range test is needed besides the name test: for 'target -1 xyz' the unknown name
            // also gives -1 and would match.
            if (k < 0 || k >= morphTargetCount || morphTargetIndex(words[2].c_str()) != k) {
                diagnostics.report(source.name, line, "unknown morph target '" + words[2] + "' for number " + words[1]);
                target = -2;
            }
            continue;
        }
        int block = 0, number = 0;
        float d[3];
        if (words.size() != 4 || !readVertexReference(words[0], block, number) || !readFloat(words[1], d[0]) ||
            !readFloat(words[2], d[1]) || !readFloat(words[3], d[2])) {
            diagnostics.report(source.name, line, "displacement line must be 'B:N dx dy dz'");
            continue;
        }
        if (target < 0) {
            if (target == -1) diagnostics.report(source.name, line, "displacement before the first target line");
            continue;
        }
        const int entry = character.entryOf(block - 1, number);
        if (entry < 0) {
            diagnostics.report(source.name, line, "vertex " + words[0] + " is no vertex line of the character");
            continue;
        }
        const int slot = character.indexMap[entry].slot;
        if (!character.slots[slot].marked) {
            diagnostics.report(source.name, line,
                               "vertex " + words[0] + " is not a corner of a face or eye triangle");
            continue;
        }
        auto listed = listedAt.emplace(std::make_pair(slot, target), line);
        std::array<float, floatsPerVertex>& vector = perSlot[slot];  // zero-filled when new
        // The zero-filled floats cannot show whether 0 0 0 was listed, hence the separate map. Two
        // vertex lines merged into one slot may both be listed if their numbers are equal.
        if (!listed.second) {
            const float* old = &vector[3 * target];
            if (old[0] != d[0] || old[1] != d[1] || old[2] != d[2]) {
                diagnostics.report(source.name, line,
                                   "vertex " + words[0] + " already displaced differently for this target (line " +
                                       std::to_string(listed.first->second) + ")");
            }
            continue;
        }
        // Target 2, for example, fills floats 6, 7 and 8 of the slot's 45.
        for (int c = 0; c < 3; ++c) vector[3 * target + c] = d[c];
    }
    if (target != morphTargetCount - 1 && target != -2) {
        diagnostics.report(source.name, static_cast<int>(source.lines.size()), "all 15 targets must be listed");
    }

    std::vector<float> table;
    // Entries that share a slot each get their own copy, and unlisted ones get 45 zeros, so three
    // marked entries give 135 floats.
    for (const IndexEntry& entry : character.indexMap) {
        if (!character.slots[entry.slot].marked) continue;
        auto found = perSlot.find(entry.slot);
        for (int f = 0; f < floatsPerVertex; ++f) table.push_back(found == perSlot.end() ? 0.0f : found->second[f]);
    }
    return table;
}

}  // namespace qx::tool
