/*
 * Reads keyframe sections line by line into three flat tables that start out neutral, so a row
 * changes only where its section gives values. The variable row drives the parsing: it holds the
 * open keyframe, -1 between sections, or -2 inside a section whose header was refused. Lines of a
 * refused section are still checked but not stored. Errors are reported without stopping.
 */
#include "assets/tool/keyframe_source.h"

#include "assets/tool/names.h"

namespace qx::tool {

namespace {
constexpr float neutralEyes[4] = {0.01f, 0.51f, 0.01f, 0.51f};
}

KeyframeLibrary buildKeyframeLibrary(const TextSource& source, Diagnostics& diagnostics) {
    KeyframeLibrary library;
    library.angles.assign(libraryRows * 3 * boneCount, 0.0f);
    library.morph.assign(libraryRows * morphTargetCount, 0.0f);
    library.eyes.resize(libraryRows * 4);
    for (int r = 0; r < libraryRows; ++r) {
        for (int e = 0; e < 4; ++e) library.eyes[4 * r + e] = neutralEyes[e];
    }

    // Holds the line where each keyframe was opened; 0 can mean unlisted because line numbers
    // start at 1.
    std::vector<int> listedAt(libraryRows, 0);
    int row = -1;  // the keyframe being read, -1 outside one
    int openedAt = 0;
    // Has no values until a keyframe line clears it. The check for row -1 below keeps bone lines
    // from reading it before that.
    bool bonesSeen[boneCount];
    bool eyesSeen = false, morphSeen = false;
    auto report = [&](int line, const std::string& rule) { diagnostics.report(source.name, line, rule); };

    for (size_t i = 0; i < source.lines.size(); ++i) {
        const std::string& text = source.lines[i];
        const int line = static_cast<int>(i) + 1;
        if (isCommentOrBlank(text)) continue;
        const std::vector<std::string> words = splitWords(text);
        const std::string& head = words[0];
        if (head == "keyframe") {
            if (row != -1) report(line, "keyframe " + std::to_string(row) + " has no 'end' line");
            int k = -1;
            // Set before the header is checked, so each failing branch leaves it at -2. The
            // section then still needs its end line, and its contents do not each raise a "line
            // outside a keyframe" message.
            row = -2;  // inside a keyframe whose lines are skipped
            openedAt = line;
            if (words.size() < 2 || !readInt(words[1], k)) {
                report(line, "keyframe line must be 'keyframe K [title]'");
            } else if (k < 0 || k >= libraryRows) {
                report(line, "keyframe number outside 0..199");
            } else if (listedAt[k] != 0) {
                report(line, "keyframe " + words[1] + " already listed at line " + std::to_string(listedAt[k]));
            } else {
                row = k;
                listedAt[k] = line;
            }
            for (bool& b : bonesSeen) b = false;
            eyesSeen = morphSeen = false;
            continue;
        }
        if (row == -1) {
            report(line, "line outside a keyframe");
            continue;
        }
        if (head == "end") {
            if (words.size() != 1) report(line, "end line must be 'end' alone");
            row = -1;
            continue;
        }
        if (head == "eyes") {
            float e[4];
            bool ok = words.size() == 5 && !eyesSeen;
            // All four values are read before any is stored, so a bad line leaves the neutral eyes
            // in place. It still counts as the keyframe's eyes line, and another one is reported
            // as the second.
            for (int k = 0; ok && k < 4; ++k) ok = readFloat(words[k + 1], e[k]);
            if (!ok) {
                report(line, eyesSeen ? "second eyes line in one keyframe" : "eyes line must be 'eyes u1 v1 u2 v2'");
            } else if (row >= 0) {
                for (int k = 0; k < 4; ++k) library.eyes[4 * row + k] = e[k];
            }
            eyesSeen = true;
            continue;
        }
        if (head == "morph") {
            if (morphSeen) report(line, "second morph line in one keyframe");
            morphSeen = true;
            bool targetSeen[morphTargetCount] = {};
            for (size_t w = 1; w < words.size(); ++w) {
                // Splits at the first equals sign within one word, so NAME=0.5 works but blanks
                // around the sign do not. A bad word is skipped alone; the other weights on the
                // line are still stored.
                const size_t eq = words[w].find('=');
                float weight = 0;
                if (eq == std::string::npos || !readFloat(words[w].substr(eq + 1), weight)) {
                    report(line, "morph weight must be written NAME=W");
                    continue;
                }
                const std::string name = words[w].substr(0, eq);
                const int target = morphTargetIndex(name.c_str());
                if (target < 0) {
                    report(line, "unknown morph target '" + name + "'");
                } else if (targetSeen[target]) {
                    report(line, "morph target '" + name + "' given twice");
                } else {
                    targetSeen[target] = true;
                    if (row >= 0) library.morph[morphTargetCount * row + target] = weight;
                }
            }
            continue;
        }
        const int bone = boneIndex(head.c_str());
        if (bone < 0) {
            report(line, "unknown bone name '" + head + "'");
            continue;
        }
        float a[3];
        if (words.size() != 4 || !readFloat(words[1], a[0]) || !readFloat(words[2], a[1]) ||
            !readFloat(words[3], a[2])) {
            report(line, "bone line must be 'BONENAME x y z' in degrees");
            continue;
        }
        if (bonesSeen[bone]) {
            report(line, "bone '" + head + "' given twice in one keyframe");
            continue;
        }
        // Marked only after the angles were read, so a malformed bone line does not block a
        // correct one later in the keyframe.
        bonesSeen[bone] = true;
        if (row >= 0) {
            // Rows are stored one after another, three angles per bone. With 25 bones, row 2, bone
            // 4, k 1 lands at 150 + 12 + 1 = 163.
            for (int k = 0; k < 3; ++k) library.angles[3 * boneCount * row + 3 * bone + k] = a[k];
        }
    }
    // Covers a section still open when the source ends, including a refused one, and points at its
    // keyframe line.
    if (row != -1) report(openedAt, "keyframe has no 'end' line");
    return library;
}

}  // namespace qx::tool
