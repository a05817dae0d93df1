/*
 * Loads small ribbon meshes from text records and checks which vertices and faces are kept and
 * what is printed about the others. The loader goes through the records twice, the second time for
 * the mirror image, so accepted records count double and a bad one is normally reported twice.
 * Vertex numbers in faces start at 1, record numbers in messages at 0.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hair/ribbon_set.h"
#include "support/float_compare.h"
#include "tests/hair/record_block.h"

using namespace qx;
using qx::test::expectVec4Near;
using qx::test::recordBlock;
using qx::test::StdoutCapture;

namespace {

// Goes on one character after each match, so overlapping matches count too.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The block is freed on return, so the tests look at the set after its source text is gone.
std::string load(RibbonSet& set, const std::vector<std::string>& lines) {
    std::vector<char> block = recordBlock(lines);
    StdoutCapture out;
    set.loadRibbons(block.data(), static_cast<int32_t>(lines.size()));
    return out.text();
}

}  // namespace

TEST(RibbonBounds, RefusesRecordsItCannotUseSafely) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int32_t vertexCount, ribbonCount;
        const char* diagnostic;  // printed once per pass
    };
    // Seven characters and 33 spaces fill all 40 bytes, leaving no room for a closing zero.
    const std::string unterminated = "v 1 2 3" + std::string(33, ' ');
    const Case cases[] = {
        {"face before its vertex", {"v 0 0 0", "v 1 0 0", "f 1 2 3", "v 0 0 1"}, 6, 0,
         "ribbon face 1 2 3: no such vertex\n"},
        {"vertex number 0", {"v 0 0 0", "v 1 0 0", "v 0 0 1", "f 0 1 2"}, 6, 0,
         "ribbon face 0 1 2: no such vertex\n"},
        {"negative vertex number", {"v 0 0 0", "v 1 0 0", "v 0 0 1", "f -1 2 3"}, 6, 0,
         "ribbon face -1 2 3: no such vertex\n"},
        {"vertex number past the end", {"v 0 0 0", "v 1 0 0", "v 0 0 1", "f 1 2 4"}, 6, 0,
         "ribbon face 1 2 4: no such vertex\n"},
        {"unreadable face", {"v 0 0 0", "v 1 0 0", "v 0 0 1", "f 1 x 3"}, 6, 0, "ribbon record 3: bad face\n"},
        {"bare face", {"v 0 0 0", "f"}, 2, 0, "ribbon record 1: bad face\n"},
        {"record without its zero byte", {unterminated, "v 4 5 6"}, 2, 0, "ribbon record 0 not terminated\n"},
    };
    // Each case gets a fresh set. Refusing a face leaves the vertex count whole, three vertices
    // giving 6, while the unterminated record adds no vertex at all and leaves 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RibbonSet set;
        std::string out = load(set, c.lines);
        EXPECT_EQ(set.vertexCount, c.vertexCount);
        EXPECT_EQ(set.ribbonCount, c.ribbonCount);
        EXPECT_EQ(occurrences(out, c.diagnostic), 2u) << out;
    }
}

TEST(RibbonBounds, UnreadableVertexIsKeptAtZeroSoLaterNumbersStillMatch) {
    RibbonSet set;
    std::string out = load(set, {"v", "v 1 2 3", "v 0 0 4", "f 1 2 3"});
    EXPECT_EQ(occurrences(out, "ribbon record 0: bad vertex\n"), 2u);
    ASSERT_EQ(set.vertexCount, 6);
    expectVec4Near(set.vertices[0], 0, 0, 0, 0);
    // Stored as (x, z, -y), so 1 2 3 becomes 1, 3, -2.
    expectVec4Near(set.vertices[1], 1, 3, -2, 0);
    EXPECT_EQ(set.ribbonCount, 2);
}

TEST(RibbonBounds, StopsAtTheVertexCapacity) {
    std::vector<std::string> lines;
    for (int i = 0; i < 301; ++i) lines.push_back("v " + std::to_string(i + 1) + " 0 0");
    lines.push_back("f 1 2 301");
    RibbonSet set;
    std::string out = load(set, lines);
    EXPECT_EQ(set.vertexCount, RibbonSet::vertexCapacity);
    // Both messages come from the mirror pass: the first pass stores 301 vertices, the second
    // finds room for 299, and its last two records are refused. Entry 599 is therefore vertex 299
    // with x negated.
    EXPECT_EQ(occurrences(out, "ribbon vertex qty exceeded\n"), 2u);
    expectVec4Near(set.vertices[599], -299, 0, -0.0f, 0);
    // The mirrored face names a vertex that found no room.
    EXPECT_EQ(set.ribbonCount, 1);
    EXPECT_EQ(occurrences(out, "ribbon face 1 2 301: no such vertex\n"), 1u);
}

TEST(RibbonBounds, StopsAtTheRibbonCapacity) {
    std::vector<std::string> lines = {"v 0 0 0", "v 1 0 0", "v 0 0 3"};
    for (int i = 0; i < 101; ++i) lines.push_back("f 1 2 3");
    RibbonSet set;
    std::string out = load(set, lines);
    EXPECT_EQ(set.ribbonCount, RibbonSet::ribbonCapacity);
    // The first pass stores 101 ribbons and the second 99, so here too the two messages stand for
    // two refused records of the second pass.
    EXPECT_EQ(occurrences(out, "ribbon qty exceeded\n"), 2u);
    expectVec4Near(set.ribbons[100].restRight, 0, 0, 0, 1);  // the last face as stored
    // The right end changes over in the mirror image: 0 comes from vertex 1, -1 from vertex 2 with
    // x negated.
    expectVec4Near(set.ribbons[101].restRight, -1, 0, 0, 1);  // its first mirror image
    expectVec4Near(set.ribbons[199].restRight, -1, 0, 0, 1);
}
