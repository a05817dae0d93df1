/*
 * Reads a text file of keyframe blocks into a fixed table, and maps bone and morph names to array
 * indices and back. A block opens with "keyframe", an index and a title, holds eyes, morph and
 * bone lines, and closes with "end". In readKeyframeTable() the row pointer is the parser's state:
 * null between blocks, otherwise the row being filled. The first error is printed with its path
 * and line and ends the read, leaving the rows filled so far in the table.
 */
#include "keyframe_table.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qx::tools {

namespace {

// A name's position is its index and decides where its angles are stored, so reordering the list
// changes the table's layout.
const char* const boneNames[25] = {
    "head",       "hip_r",      "thigh_r",   "shin_r",     "foot_r",     "hip_l",     "thigh_l",
    "shin_l",     "foot_l",     "spine",     "shoulder_r", "upperarm_r", "forearm_r", "hand_r",
    "shoulder_l", "upperarm_l", "forearm_l", "hand_l",     "fingers_l",  "fingers_r", "marker20",
    "marker21",   "marker22",   "marker23",  "root"};

const char* const morphNames[15] = {"blink_r",   "blink_l",   "smile",     "mouth_open", "mouth_o",
                                    "mouth_wide", "brows_up",  "brows_down", "brow_r_up", "brow_l_up",
                                    "cheeks_up",  "jaw_left",  "jaw_right", "pucker",     "mouth_sad"};

// Returns false so that a caller can report and leave in one statement.
bool fail(const char* path, int line, const std::string& reason) {
    std::printf("%s:%d: %s\n", path, line, reason.c_str());
    return false;
}

}  // namespace

int boneIndex(const std::string& name) {
    for (int i = 0; i < 25; ++i) {
        if (name == boneNames[i]) return i;
    }
    return -1;
}

int morphIndex(const std::string& name) {
    for (int i = 0; i < 15; ++i) {
        if (name == morphNames[i]) return i;
    }
    return -1;
}

// Neither lookup checks its range: bones take 0 to 24 and morphs 0 to 14, so a -1 from a failed
// search must not be passed on.
const char* boneName(int index) { return boneNames[index]; }
const char* morphName(int index) { return morphNames[index]; }

bool readKeyframeTable(const char* path, KeyframeTable& table) {
    std::ifstream in(path);
    if (!in) return fail(path, 0, "cannot open");
    std::string text;
    int lineNumber = 0;
    KeyframeRow* row = nullptr;
    while (std::getline(in, text)) {
        ++lineNumber;
        std::istringstream words(text);
        std::string word;
        // Extraction skips leading spaces, so blank lines fail here and indented comments are
        // still recognised.
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "keyframe") {
            if (row) return fail(path, lineNumber, "keyframe inside a keyframe (missing end)");
            int k = -1;
            if (!(words >> k) || k < 0 || k >= KeyframeTable::rowCount) {
                return fail(path, lineNumber, "keyframe index must be 0..199");
            }
            row = &table.rows[k];
            // The flag lives in the caller's table, so reading a second file into the same table
            // also rejects an index already present.
            if (row->present) return fail(path, lineNumber, "keyframe listed twice");
            row->present = true;
            std::getline(words >> std::ws, row->title);
        } else if (!row) {
            return fail(path, lineNumber, "line outside a keyframe");
        } else if (word == "end") {
            row = nullptr;
        } else if (word == "eyes") {
            for (float& e : row->eyes) {
                if (!(words >> e)) return fail(path, lineNumber, "eyes needs four numbers");
            }
        } else if (word == "morph") {
            while (words >> word) {
                const auto eq = word.find('=');
                // A word without "=" takes the same error path as an unknown name. For
                // "smile=0.5", eq is 5, the index is 2 and morph[2] becomes 0.5.
                const int m = eq == std::string::npos ? -1 : morphIndex(word.substr(0, eq));
                if (m < 0) return fail(path, lineNumber, "unknown morph target in '" + word + "'");
                row->morph[m] = std::stof(word.substr(eq + 1));
            }
        } else {
            // Keywords are tested first; what remains must be a bone name.
            const int b = boneIndex(word);
            if (b < 0) return fail(path, lineNumber, "unknown bone '" + word + "'");
            // Each bone owns three consecutive slots: "spine" has index 9 and fills angles 27, 28
            // and 29.
            for (int c = 0; c < 3; ++c) {
                if (!(words >> row->angles[3 * b + c])) return fail(path, lineNumber, "bone needs three angles");
            }
        }
    }
    // A row still open at the end of the file means its block was never closed.
    if (row) return fail(path, lineNumber, "missing end");
    return true;
}

}  // namespace qx::tools
