/*
 * Reads the ribbon mesh in one pass, collecting vertices so that each later face can be checked
 * against those already read. A refused line is reported and skipped, and reading goes on, so one
 * run lists as many problems as it can. Because skipped vertices are not stored, the numbers of
 * those after them shift, and later faces may be reported as a consequence.
 */
#include "assets/tool/ribbon_source.h"

#include <vector>

#include "assets/tool/record_lines.h"
#include "math/vector.h"

namespace qx::tool {

namespace {

constexpr int maxVertexLines = 300;
constexpr int maxFaces = 100;

}  // namespace

int checkRibbons(const TextSource& source, Diagnostics& diagnostics) {
    checkRecordLines(source, diagnostics);
    std::vector<Vector4> vertices;  // as the loader stores them: (x, z, -y)
    int faces = 0;
    for (size_t i = 0; i < source.lines.size(); ++i) {
        const std::string& text = source.lines[i];
        const int line = static_cast<int>(i) + 1;
        if (text.empty()) continue;
        const std::vector<std::string> words = splitWords(text);
        if (text[0] == 'v') {
            // The loader takes every line beginning with 'v' as a vertex.
            float v[3];
            if (words.size() != 4 || words[0] != "v" || !readFloat(words[1], v[0]) || !readFloat(words[2], v[1]) ||
                !readFloat(words[3], v[2])) {
                diagnostics.report(source.name, line, "vertex line must be 'v x y z' with three decimal numbers");
                continue;
            }
            if (static_cast<int>(vertices.size()) == maxVertexLines) {
                diagnostics.report(source.name, line, "more than 300 ribbon vertex lines");
                continue;
            }
            // 'v 1 2 3' is kept as (1, 3, -2).
            vertices.push_back(Vector4{v[0], v[2], -v[1], 0.0f});
        } else if (text[0] == 'f') {
            int n[3];
            if (words.size() != 4 || words[0] != "f" || !readInt(words[1], n[0]) || !readInt(words[2], n[1]) ||
                !readInt(words[3], n[2])) {
                diagnostics.report(source.name, line, "ribbon face line must be 'f a b c' (triangles only)");
                continue;
            }
            bool known = true;
            // Face numbers start at 1, so 0 and negative numbers are refused here before they are
            // used as indices.
            for (int k : n) known = known && k >= 1 && k <= static_cast<int>(vertices.size());
            if (!known) {
                diagnostics.report(source.name, line, "vertex number refers to no vertex read so far");
                continue;
            }
            // First and third may be equal: 'f 4 5 4' passes here, and its edge of length 0 is
            // then the shortest, provided vertices 4 and 5 lie apart.
            if (n[1] == n[0] || n[1] == n[2]) {
                diagnostics.report(source.name, line, "ribbon face whose second vertex equals its first or third");
                continue;
            }
            if (faces == maxFaces) {
                diagnostics.report(source.name, line, "more than 100 ribbon faces");
                continue;
            }
            ++faces;
            const Vector4& k1 = vertices[n[0] - 1];
            const Vector4& k2 = vertices[n[1] - 1];
            const Vector4& k3 = vertices[n[2] - 1];
            const float d23 = distance(k2, k3), d12 = distance(k1, k2), d13 = distance(k1, k3);
            // The comparisons are strict: lengths 2, 3, 3 pass, while 2, 2, 3 fail because two
            // edges tie for the shortest.
            const bool single = (d23 < d12 && d23 < d13) || (d12 < d23 && d12 < d13) || (d13 < d23 && d13 < d12);
            if (!single) diagnostics.report(source.name, line, "ribbon face has no single shortest edge");
        } else if (!isCommentOrBlank(text) && words[0] != "g" && words[0] != "o" && words[0] != "s") {
            diagnostics.report(source.name, line, "line is not a vertex, face or comment line");
        }
    }
    return faces;
}

}  // namespace qx::tool
