// The run of the plug-in's own subdivision over the character: what the mesh
// code refuses at some level of detail is reported at the vertex's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "assets/tool/character_source.h"
#include "assets/tool/subdivision_check.h"

namespace qx {
namespace {

using tool::textSourceFrom;

std::vector<std::string> subdivisionFindings(const std::string& first) {
    tool::Diagnostics diagnostics;
    const tool::TextSource one = textSourceFrom("c1", first);
    const tool::TextSource two = textSourceFrom("c2", "v 5 5 5\nv 6 5 5\nv 5 6 5\ng face\nf 1 2 3\n");
    // The base-mesh checks are skipped on purpose: this is the second line of defence.
    const tool::CharacterSource character = tool::readCharacter(one, two, diagnostics);
    EXPECT_TRUE(diagnostics.empty());
    tool::checkSubdivision(character, one, two, diagnostics);
    return diagnostics.messages;
}

TEST(SubdivisionCheck, ReportsAFullNeighbourTableAtEveryLevelOfDetail) {
    std::string fan = "v 0 0 0\n";
    for (int i = 0; i <= 21; ++i) {
        fan += "v " + std::to_string(std::cos(6.0 * i / 21)) + " " + std::to_string(std::sin(6.0 * i / 21)) + " 0\n";
    }
    fan += "g body\n";
    for (int i = 0; i < 21; ++i) fan += "f 1 " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\n";
    const std::vector<std::string> found = subdivisionFindings(fan);
    EXPECT_NE(std::find(found.begin(), found.end(),
                        "c1:1: vertex has more than 20 neighbours at subdivision level 0 (level of detail 1, 2, 3, 4, 5)"),
              found.end())
        << (found.empty() ? "nothing" : found[0]);
}

TEST(SubdivisionCheck, ReportsAThirdTriangleOnAnEdgeWhereTheEdgeIsRefined) {
    const std::vector<std::string> found = subdivisionFindings(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\ng body\nf 1 2 3\nf 2 1 4\nf 1 2 5\n");
    // Level of detail 1 leaves the body unrefined, so no midpoint sees the edge.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "c1:1: edge of this vertex shared by three or more triangles (level of detail 2, 3, 4, 5)");
}

// An octahedron split into two halves, the second one in a group named so.
std::string octahedron(const std::string& secondGroup) {
    return "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
           "g body\nf 1 3 5\nf 3 2 5\nf 2 4 5\nf 4 1 5\n"
           "g " + secondGroup + "\nf 3 1 6\nf 2 3 6\nf 4 2 6\nf 1 4 6\n";
}

TEST(SubdivisionCheck, AcceptsAClosedMeshAtEveryLevelOfDetail) {
    // Body and hands are refined alike at every level, so their seam closes.
    const std::vector<std::string> found = subdivisionFindings(octahedron("hands"));
    EXPECT_TRUE(found.empty()) << found[0];
}

TEST(SubdivisionCheck, ReportsASeamBetweenGroupsRefinedToDifferentDepths) {
    // Clothes are refined one level deeper than the body at levels of detail 1
    // and 4: the clothes' midpoints on the shared edges are T-junctions.
    const std::vector<std::string> found = subdivisionFindings(octahedron("clothes"));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0],
              "c1:1: open edge where the groups body and clothes meet: refined to different depths on its two "
              "sides (level of detail 1, 4)");
}

}  // namespace
}  // namespace qx
