// The preparing tool's readers on small good sources, and the whole run from
// sources to scrambled, embeddable data.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "assets/embedded.h"
#include "assets/scramble.h"
#include "assets/tool/character_source.h"
#include "assets/tool/keyframe_source.h"
#include "assets/tool/morph_source.h"
#include "assets/tool/prepare.h"
#include "assets/tool/record_block.h"
#include "mesh/text_records.h"
#include "tool_fixture.h"

namespace qx {
namespace {

using tool::Diagnostics;
using tool::textSourceFrom;

// Both meshes report into the same diagnostics, so one check for emptiness covers the pair. The
// labels c1 and c2 stand in for file paths.
tool::CharacterSource readFixtureCharacter(const test::AssetTree& tree, Diagnostics& diagnostics) {
    return tool::readCharacter(textSourceFrom("c1", tree.texts.at("mesh/character_1.obj")),
                               textSourceFrom("c2", tree.texts.at("mesh/character_2.obj")), diagnostics);
}

TEST(CharacterSource, MergesAcrossBlocksSplitsQuadsAndMarksFaceCorners) {
    const test::AssetTree tree;
    Diagnostics diagnostics;
    const tool::CharacterSource c = readFixtureCharacter(tree, diagnostics);
    ASSERT_TRUE(diagnostics.empty()) << diagnostics.messages[0];
    // Seven vertex lines, seven slots: the repeated (1, 1, 0) of block 2
    // refers to slot 3 and leaves a placeholder in slot 4.
    ASSERT_EQ(c.indexMap.size(), 7u);
    ASSERT_EQ(c.slots.size(), 7u);
    // Entries 0 to 3 come from the first mesh and 4 to 6 from the second, so entry 4 is the
    // repeated point.
    EXPECT_EQ(c.indexMap[4].slot, 3);
    EXPECT_TRUE(c.slots[4].placeholder);
    // The block counts from 0 and the vertex from 1: this asks for the first vertex of the second
    // mesh.
    EXPECT_EQ(c.entryOf(1, 1), 4);
    // The quad 1 2 4 3 is split along its 1-3 diagonal (corners 1 and 4 of the line).
    ASSERT_EQ(c.triangles.size(), 3u);
    // The quad's corners are slots 0, 1, 3, 2, and the cut from slot 0 to slot 3 gives the first
    // two triangles. The face line names entries 4, 5, 6, and entry 4 resolves to slot 3.
    const int expected[3][3] = {{0, 3, 2}, {3, 0, 1}, {3, 5, 6}};
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c.triangles[t].corners[k], expected[t][k]) << t << "," << k;
    }
    ASSERT_EQ(c.groups.size(), 2u);
    // The end is exclusive: the face group holds just triangle 2.
    EXPECT_EQ(c.groups[1].firstTriangle, 2);
    EXPECT_EQ(c.groups[1].endTriangle, 3);
    // Marks go by corner: slot 3 is shared by the body and the face.
    const bool marked[7] = {false, false, false, true, false, true, true};
    // Slot 4 stays unmarked although the face uses entry 4, because the mark lands on the slot
    // that entry refers to.
    for (int s = 0; s < 7; ++s) EXPECT_EQ(c.slots[s].marked, marked[s]) << "slot " << s;
}

TEST(CharacterSource, QuadDiagonalFollowsTheCornerFarthestFromTheMidplane) {
    // Mirror images across x = 0 are split along corresponding diagonals.
    const float a[3] = {0.2f, 0, 0}, b[3] = {0.4f, 0.1f, 0}, c[3] = {0.4f, 0.3f, 0}, d[3] = {0.2f, 0.2f, 0};
    const float ma[3] = {-0.2f, 0, 0}, mb[3] = {-0.4f, 0.1f, 0}, mc[3] = {-0.4f, 0.3f, 0}, md[3] = {-0.2f, 0.2f, 0};
    EXPECT_EQ(tool::chooseDiagonal(a, b, c, d), 1);
    EXPECT_EQ(tool::chooseDiagonal(ma, mb, mc, md), 1);
    // The same quad, listed from its second corner. That swaps the numbers of the two diagonals,
    // so the unchanged cut is now called 0.
    EXPECT_EQ(tool::chooseDiagonal(b, c, d, a), 0);
}

TEST(MorphTable, OneBlockPerMarkedEntryInIndexMapOrderSharedByMergedLines) {
    const test::AssetTree tree;
    Diagnostics diagnostics;
    const tool::CharacterSource c = readFixtureCharacter(tree, diagnostics);
    // A block holds 45 floats, 15 targets with x, y and z each, so a component sits at 3 * target
    // + axis. Target 1's y is at 4 and target 14's z at 44.
    const std::vector<float> table =
        tool::buildMorphTable(textSourceFrom("m", tree.texts.at("mesh/morphs.txt")), c, diagnostics);
    ASSERT_TRUE(diagnostics.empty()) << diagnostics.messages[0];
    // Marked entries: 3 (slot 3), 4 (slot 3 again), 5, 6.
    ASSERT_EQ(table.size(), 4u * 45);
    // Blocks 0 and 1 belong to entries 3 and 4, which share a slot. Both must carry both offsets,
    // whichever mesh line the source named.
    for (int block = 0; block < 2; ++block) {
        const float* v = &table[45 * block];
        EXPECT_EQ(v[0], 0.001f);  // target 0, listed as 2:1
        EXPECT_EQ(v[4], 0.002f);  // target 1, listed as 1:4
    }
    // Block 3 is entry 6, the vertex listed as 2:3.
    EXPECT_EQ(table[45 * 3 + 44], -0.003f);
    double others = 0;
    // Absolute values keep stray entries of opposite sign from cancelling out. The expected total
    // is 2 * 0.003 + 0.003 = 0.009.
    for (size_t i = 0; i < table.size(); ++i) others += std::fabs(table[i]);
    EXPECT_NEAR(others, 2 * (0.001f + 0.002f) + 0.003f, 1e-7f);  // nothing else
}

TEST(KeyframeLibrary, ListedRowsTakeTheirValuesAndOthersStayNeutral) {
    const test::AssetTree tree;
    Diagnostics diagnostics;
    const tool::KeyframeLibrary library = tool::buildKeyframeLibrary(
        textSourceFrom("k", tree.texts.at("choreography/keyframes.txt")), diagnostics);
    ASSERT_TRUE(diagnostics.empty()) << diagnostics.messages[0];
    // Rows are indexed by the keyframe number itself, here 3, with 75 angles to a row: three for
    // each of 25 joints.
    const float* angles = &library.angles[75 * 3];
    EXPECT_EQ(angles[3 * 11 + 0], 10.0f);  // upperarm_r
    EXPECT_EQ(angles[3 * 11 + 2], 30.0f);
    EXPECT_EQ(angles[3 * 24 + 2], -3.5f);  // root
    // Columns follow the morph table, not the order on the source line: smile is written first but
    // lands in column 2, and blink_l in column 1.
    EXPECT_EQ(library.morph[15 * 3 + 2], 0.5f);
    EXPECT_EQ(library.morph[15 * 3 + 1], 1.0f);
    EXPECT_EQ(library.eyes[4 * 3 + 3], 0.52f);
    // The source lists keyframe 3 alone, so these rows show the defaults. Neutral is zero for
    // angles and morphs, but 0.01 and 0.51 for the eyes.
    for (int r : {0, 199}) {
        for (int b = 0; b < 75; ++b) EXPECT_EQ(library.angles[75 * r + b], 0.0f);
        for (int k = 0; k < 15; ++k) EXPECT_EQ(library.morph[15 * r + k], 0.0f);
        EXPECT_EQ(library.eyes[4 * r + 0], 0.01f);
        EXPECT_EQ(library.eyes[4 * r + 1], 0.51f);
        EXPECT_EQ(library.eyes[4 * r + 2], 0.01f);
        EXPECT_EQ(library.eyes[4 * r + 3], 0.51f);
    }
}

// Splits with the tool's own reader, so expected lines follow the same rules as the prepared ones.
std::vector<std::string> linesOf(const std::string& text) { return textSourceFrom("", text).lines; }

// Unscrambles a prepared block as the start-up does and returns its lines.
std::vector<std::string> unscrambledLines(std::vector<unsigned char> block) {
    // The last 4 bytes hold the count and the rest are 40-byte records: 284 bytes make 7.
    const int32_t count = static_cast<int32_t>((block.size() - 4) / 40);
    char* text = reinterpret_cast<char*>(block.data());
    // EXPECT is needed here, since ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(storedRecordCount(text, count), count);
    unscrambleRecords(text, count);
    std::vector<std::string> lines;
    for (int32_t r = 0; r < count; ++r) lines.emplace_back(recordText(text, r));
    return lines;
}

TEST(Prepare, ScramblesEveryBlockAndImageSoThatTheRuntimeGetsTheSourcesBack) {
    test::AssetTree tree;
    Diagnostics diagnostics;
    tool::PreparedAssets prepared;
    ASSERT_TRUE(tool::prepareAssets(tree.write("good"), prepared, diagnostics)) << diagnostics.messages[0];
    for (int b = 0; b < 3; ++b) {
        // Depends on blocks and textSourcePaths having the same order, as the index pairs them.
        EXPECT_EQ(unscrambledLines(prepared.blocks[b]), linesOf(tree.texts.at(tool::textSourcePaths[b])));
    }
    for (int i = 0; i < 3; ++i) {
        const int side = tool::imageSides[i];
        ASSERT_EQ(prepared.images[i].side, side);
        std::vector<uint32_t> words = prepared.images[i].words;
        for (size_t n = 0; n < words.size(); ++n) words[n] ^= assets::pixelKey(static_cast<int32_t>(n));
        const std::vector<unsigned char> pixels = test::fixturePixels(side, side, 4);
        // Compares memory rather than word values, so the stored words must have the PNG's channel
        // bytes in their original order.
        ASSERT_EQ(std::memcmp(words.data(), pixels.data(), pixels.size()), 0) << tool::imagePaths[i];
    }
    EXPECT_EQ(prepared.morphTable.size(), 4u * 45);
    ASSERT_EQ(prepared.cameraPresets.size(), 40u);
    // Each preset takes 4 floats. The last source line, "-9 179 100", supplies three of them and
    // the fourth stays 0.
    EXPECT_EQ(prepared.cameraPresets[4 * 9 + 1], 179.0f);
    EXPECT_EQ(prepared.cameraPresets[4 * 9 + 3], 0.0f);

    const std::string source = tool::emitEmbeddedSource(prepared);
    // The sizes in the emitted text follow from the fixture: 4 marked entries * 45 floats = 180.
    // The count function has to agree with the array.
    EXPECT_NE(source.find("const float morphVectors[180]"), std::string::npos);
    EXPECT_NE(source.find("int32_t morphVectorFloatCount() { return 180; }"), std::string::npos);
    // The first mesh has 7 lines, so 7 * 40 bytes plus 4 for the count make 284.
    EXPECT_NE(source.find("const unsigned char characterRecords1[284]"), std::string::npos);
}

TEST(Prepare, TheRealSourcesComeBackWholeThroughTheScrambling) {
    for (const char* path : tool::textSourcePaths) {
        const std::string file = std::string(QX_ASSETS_SOURCE_DIR) + "/" + path;
        std::ifstream in(file, std::ios::binary);
        // An absent file ends the whole test as skipped, so later paths are not tried either.
        if (!in) GTEST_SKIP() << file << " is not there yet";
        std::ostringstream text;
        text << in.rdbuf();
        Diagnostics diagnostics;
        const tool::TextSource source = textSourceFrom(file, text.str());
        const std::vector<unsigned char> block = tool::buildRecordBlock(source, diagnostics);
        // A line the tool can't store must show up here, before the block is unscrambled and
        // compared.
        ASSERT_TRUE(diagnostics.empty()) << diagnostics.messages[0];
        EXPECT_EQ(unscrambledLines(block), source.lines) << file;
    }
}

TEST(Prepare, TheEmbeddedImagesUnscrambleToTheSourcePngs) {
    for (int i = 0; i < 3; ++i) {
        const assets::StoredImage stored = assets::image(i);
        if (stored.side == 0) GTEST_SKIP() << "the stub data is embedded";
        Diagnostics diagnostics;
        const tool::PixelImage source = tool::readPngImage(
            std::string(QX_ASSETS_SOURCE_DIR) + "/" + tool::imagePaths[i], tool::imageSides[i], diagnostics);
        // Equal sides are required before the loop, which uses the stored size to index the
        // source's words.
        ASSERT_EQ(stored.side, source.side) << tool::imagePaths[i];
        for (int32_t n = 0; n < stored.side * stored.side; ++n) {
            // The key depends on the pixel's running number across the whole image, not on its
            // column, so n must not restart at each row.
            ASSERT_EQ(stored.words[n] ^ assets::pixelKey(n), source.words[n]) << tool::imagePaths[i] << " pixel " << n;
        }
    }
}

}  // namespace
}  // namespace qx
