// Every rule the preparing tool enforces, each shown by the smallest source
// that breaks it: the run must fail and name the file, the line and the rule.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>

#include "assets/tool/names.h"
#include "assets/tool/prepare.h"
#include "tool_fixture.h"

namespace qx {
namespace {

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Vertex i stands on line i + 1 and x counts up, so no two positions are equal. With a count of
// 301 the last line is the first one past the limit of 300.
std::string numberedVertices(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    return out;
}

// A fan of `spokes` triangles around vertex 1 (vertices 2 .. spokes + 2 on a circle).
std::string fan(int spokes) {
    std::string out = "v 0 0 0\n";
    // The bound is inclusive because the fan stays open: n triangles side by side need n + 1 outer
    // vertices, so 21 spokes write 22 of them.
    for (int i = 0; i <= spokes; ++i) {
        // The angle ends at 6.0 radians, short of a full turn (about 6.283), so the last outer
        // vertex does not fall on the first, where the two would count as one vertex.
        const double a = 6.0 * i / spokes;
        out += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    }
    out += "g body\n";
    // Neighbouring triangles share one spoke, so no edge has more than two triangles and the
    // neighbour limit is the rule this mesh breaks. For 21 spokes the last face is "f 1 22 23",
    // which uses the last vertex written.
    for (int i = 0; i < spokes; ++i) out += "f 1 " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\n";
    return out;
}

std::string morphsWith(int target, const std::string& line) {
    std::string out;
    for (int k = 0; k < 15; ++k) {
        out += "target " + std::to_string(k) + " " + tool::morphTargetNames[k] + "\n";
        if (k == target) out += line + "\n";
    }
    return out;
}

// These paths, relative to the root of the asset tree, both select the source to replace and form
// the file part of the expected message.
const char* const body = "mesh/character_1.obj";
const char* const head = "mesh/character_2.obj";
const char* const ribbons = "mesh/ribbons.obj";
const char* const morphs = "mesh/morphs.txt";
const char* const keyframes = "choreography/keyframes.txt";
const char* const camera = "camera_presets.txt";
const std::string square = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\ng body\n";

struct BrokenSource {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    const char* file;
    std::string text;
    std::string message;  // expected as "<file>:<message>"
};

// The line in a message is the one the tool blames, which need not be the last one read: a
// keyframe without an end is reported where it starts, and a vertex with too many neighbours at
// its own line. Limits are passed by the smallest step; LongLine's comment has 2 + 38 = 40
// characters against the 39 allowed. A changed limit or an extra line in a source shifts the
// expected numbers too.
const BrokenSource brokenSources[] = {
    {"LongLine", body, square + "# " + std::string(38, 'x') + "\nf 1 2 4\n", "6: line longer than 39 characters"},
    {"Tab", body, square + "f 1\t2 4\n", "6: character 0x09 cannot be stored"},
    {"BadVertex", body, "v 1 2\n", "1: vertex line must be 'v x y z'"},
    {"TextureCoordinates", body, square + "vt 0.5 0.5\n", "6: vertex line must be 'v x y z'"},
    {"HexNumber", body, "v 0x1p3 0 0\n", "1: vertex line must be 'v x y z'"},
    {"SlashedFace", body, square + "f 1/1 2/2 4/4\n", "6: face line must be 'f a b c [d]'"},
    {"UnknownVertex", body, square + "f 1 2 5\n", "6: vertex number 5 refers to no vertex read so far"},
    {"VertexOfTheOtherBlock", head, "v 9 9 9\ng face\nf 1 0 1\n", "3: vertex number 0 refers to no vertex"},
    {"FaceBeforeGroup", head, "v 1 1 0\nv 2 1 0\nv 1 2 0\nf 1 2 3\n",
     "4: face line before the first group line of its file"},
    {"TooManyTriangles", body, square + repeat("f 1 2 4 3\n", 1001),
     std::to_string(5 + 1001) + ": more than 2000 root triangles in both blocks"},
    {"TooManyGroups", body, square + repeat("g body\nf 1 2 4\n", 20) + "g more\n",
     std::to_string(5 + 40 + 1) + ": more than 20 groups in both blocks"},
    {"UnknownGroupLetter", body, square + "g arm\n", "6: group name must begin with one of the letters"},
    {"UnknownLine", body, square + "p 1\n", "6: line is not a vertex, group, face or comment line"},
    {"RepeatedCorner", body, square + "f 1 2 1\n", "6: degenerate triangle: two corners are the same vertex"},
    {"MergedCorner", body, "v 0 0 0\nv 1 0 0\nv 1 0 0\ng body\nf 1 2 3\n",
     "5: degenerate triangle: two corners are the same vertex"},
    {"ZeroArea", body, "v 0 0 0\nv 1 0 0\nv 2 0 0\ng body\nf 1 2 3\n",
     "5: degenerate triangle: its corners lie on one line"},
    {"ThirdTriangleOnAnEdge", body, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\ng body\nf 1 2 3\nf 2 1 4\nf 1 2 5\n",
     "9: edge shared by three or more triangles"},
    {"TwentyOneNeighbours", body, fan(21), "1: vertex has more than 20 neighbours"},
    {"RibbonSecondEqualsFirst", ribbons, "v 0 0 0\nv 1 0 0\nv 0 0 3\nf 1 1 3\n",
     "4: ribbon face whose second vertex equals its first or third"},
    {"RibbonSecondEqualsThird", ribbons, "v 0 0 0\nv 1 0 0\nv 0 0 3\nf 1 3 3\n",
     "4: ribbon face whose second vertex equals its first or third"},
    {"RibbonQuad", ribbons, "v 0 0 0\nv 1 0 0\nv 0 0 3\nv 1 0 3\nf 1 2 4 3\n", "5: ribbon face line must be 'f a b c'"},
    {"RibbonNormal", ribbons, "vn 0 0 1\n", "1: vertex line must be 'v x y z'"},
    {"RibbonVertices", ribbons, numberedVertices(301), "301: more than 300 ribbon vertex lines"},
    {"RibbonFaces", ribbons, "v 0 0 0\nv 1 0 0\nv 0 0 3\n" + repeat("f 1 2 3\n", 101), "104: more than 100 ribbon faces"},
    {"RibbonUnknownVertex", ribbons, "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 0 3\n",
     "3: vertex number refers to no vertex read so far"},
    {"RibbonWithoutSingleRoot", ribbons, "v 0 0 0\nv 2 0 0\nv 1 0 0.5\nf 1 2 3\n",
     "4: ribbon face has no single shortest edge"},
    {"MorphOnBodyVertex", morphs, morphsWith(2, "1:1 0 0.01 0"), "4: vertex 1:1 is not a corner of a face or eye"},
    {"MorphOnNoVertex", morphs, morphsWith(0, "2:4 0 0.01 0"), "2: vertex 2:4 is no vertex line of the character"},
    {"MorphUnknownTarget", morphs, "target 0 wink\n", "1: unknown morph target 'wink'"},
    {"MorphTargetsOutOfOrder", morphs, "target 1 blink_l\n", "1: targets must be numbered 0 to 14 in order"},
    {"MorphTargetsMissing", morphs, "target 0 blink_r\n", "1: all 15 targets must be listed"},
    {"MorphConflictOnMergedVertex", morphs, morphsWith(0, "1:4 0 0 0.001\n2:1 0 0 0.002"),
     "3: vertex 2:1 already displaced differently for this target (line 2)"},
    {"KeyframeNumber", keyframes, "keyframe 200\nend\n", "1: keyframe number outside 0..199"},
    {"KeyframeTwice", keyframes, "keyframe 4\nend\nkeyframe 4\nend\n", "3: keyframe 4 already listed at line 1"},
    {"UnknownBone", keyframes, "keyframe 4\nelbow_r 1 2 3\nend\n", "2: unknown bone name 'elbow_r'"},
    {"UnknownMorphWeight", keyframes, "keyframe 4\nmorph grin=1\nend\n", "2: unknown morph target 'grin'"},
    {"KeyframeWithoutEnd", keyframes, "keyframe 4\nhead 1 2 3\n", "1: keyframe has no 'end' line"},
    {"BoneWithTwoAngles", keyframes, "keyframe 4\nhead 1 2\nend\n", "2: bone line must be 'BONENAME x y z'"},
    {"TooFewPresets", camera, "1 2 3\n", "1: fewer than 10 camera presets"},
    {"TooManyPresets", camera, repeat("1 2 3\n", 11), "11: more than 10 camera presets"},
};

class BrokenSourceTest : public testing::TestWithParam<BrokenSource> {};

TEST_P(BrokenSourceTest, FailsTheRunNamingFileLineAndRule) {
    const BrokenSource& broken = GetParam();
    test::AssetTree tree;
    // Replaces a single source and leaves the rest of the tree as the fixture made it; this has to
    // come before the tree is written.
    tree.set(broken.file, broken.text);
    const std::string root = tree.write(std::string("broken_") + broken.name);
    tool::Diagnostics diagnostics;
    tool::PreparedAssets prepared;
    EXPECT_FALSE(tool::prepareAssets(root, prepared, diagnostics));
    const std::string expected = root + "/" + broken.file + ":" + broken.message;
    bool found = false;
    // Compares only the beginning, so an entry may leave out the end of a message, and accepts a
    // match at any position, since one broken source can lead to several messages.
    for (const std::string& m : diagnostics.messages) found = found || m.compare(0, expected.size(), expected) == 0;
    std::string all;
    // Gathered only for the failure output, to show what was reported instead.
    for (const std::string& m : diagnostics.messages) all += "\n  " + m;
    EXPECT_TRUE(found) << "expected " << expected << "\ngot:" << all;
}

INSTANTIATE_TEST_SUITE_P(Rules, BrokenSourceTest, testing::ValuesIn(brokenSources),
                         [](const testing::TestParamInfo<BrokenSource>& info) { return info.param.name; });

struct BrokenImage {
    const char* name;
    const char* file;
    int width, height;
    uint32_t format;
    const char* message;
};

// Each entry departs in one respect: the size of a different texture, a missing alpha channel, or
// unequal sides.
const BrokenImage brokenImages[] = {
    {"HairAtFaceSize", "textures/hair.png", 256, 256, PNG_FORMAT_RGBA, "0: image must be 128x128 8-bit RGBA"},
    {"FaceWithoutAlpha", "textures/face.png", 256, 256, PNG_FORMAT_RGB, "0: image must be 256x256 8-bit RGBA"},
    {"ClothesNotSquare", "textures/clothes.png", 256, 128, PNG_FORMAT_RGBA, "0: image must be 256x256 8-bit RGBA"},
};

class BrokenImageTest : public testing::TestWithParam<BrokenImage> {};

TEST_P(BrokenImageTest, FailsTheRunNamingTheImage) {
    const BrokenImage& broken = GetParam();
    test::AssetTree tree;
    tree.setImage(broken.file, broken.width, broken.height, broken.format);
    const std::string root = tree.write(std::string("image_") + broken.name);
    tool::Diagnostics diagnostics;
    tool::PreparedAssets prepared;
    EXPECT_FALSE(tool::prepareAssets(root, prepared, diagnostics));
    // Stricter than the test for text sources: one wrong image must give exactly one message. The
    // assertion also ends the test before the element access below could run on an empty list.
    ASSERT_EQ(diagnostics.messages.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the expected text.
    EXPECT_EQ(diagnostics.messages[0].rfind(root + "/" + broken.file + ":" + broken.message, 0), 0u)
        << diagnostics.messages[0];
}

INSTANTIATE_TEST_SUITE_P(Rules, BrokenImageTest, testing::ValuesIn(brokenImages),
                         [](const testing::TestParamInfo<BrokenImage>& info) { return info.param.name; });

TEST(Rules, AMissingSourceIsNamed) {
    test::AssetTree tree;
    // Taken out before the tree is written, so the run meets a tree without this source.
    tree.texts.erase(camera);
    const std::string root = tree.write("missing");
    tool::Diagnostics diagnostics;
    tool::PreparedAssets prepared;
    EXPECT_FALSE(tool::prepareAssets(root, prepared, diagnostics));
    ASSERT_FALSE(diagnostics.messages.empty());
    EXPECT_EQ(diagnostics.messages[0], root + "/" + camera + ":0: cannot be read");
}

}  // namespace
}  // namespace qx
