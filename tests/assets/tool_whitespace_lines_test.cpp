// Lines made only of white space other than spaces and tabs (a CR of a CR LF
// file, a form feed) once reached the readers as lines with a first word
// that splitWords does not find.
#include <gtest/gtest.h>

#include <string>

#include "assets/tool/camera_source.h"
#include "assets/tool/character_source.h"
#include "assets/tool/keyframe_source.h"
#include "assets/tool/morph_source.h"
#include "assets/tool/ribbon_source.h"
#include "tool_fixture.h"

namespace qx {
namespace {

using tool::Diagnostics;
using tool::textSourceFrom;

// Inserts `line` after the first line of a source.
std::string withLine(const std::string& text, const std::string& line) {
    const size_t end = text.find('\n') + 1;
    return text.substr(0, end) + line + "\n" + text.substr(end);
}

const char* const whiteLines[] = {"\r", "\f", " \v", "\t\r"};

TEST(ToolWhitespaceLines, TablesIgnoreThemLikeBlankLines) {
    const test::AssetTree tree;
    for (const char* white : whiteLines) {
        SCOPED_TRACE(testing::PrintToString(std::string(white)));
        Diagnostics diagnostics;
        const tool::CharacterSource character =
            tool::readCharacter(textSourceFrom("c1", tree.texts.at("mesh/character_1.obj")),
                                textSourceFrom("c2", tree.texts.at("mesh/character_2.obj")), diagnostics);
        ASSERT_TRUE(diagnostics.empty());

        tool::buildKeyframeLibrary(textSourceFrom("k", withLine(tree.texts.at("choreography/keyframes.txt"), white)),
                                   diagnostics);
        tool::buildMorphTable(textSourceFrom("m", withLine(tree.texts.at("mesh/morphs.txt"), white)), character,
                              diagnostics);
        tool::buildCameraPresets(textSourceFrom("p", withLine(tree.texts.at("camera_presets.txt"), white)),
                                 diagnostics);
        EXPECT_TRUE(diagnostics.empty()) << diagnostics.messages[0];
    }
}

TEST(ToolWhitespaceLines, RecordSourcesRefuseTheCharacters) {
    const test::AssetTree tree;
    for (const char* white : whiteLines) {
        SCOPED_TRACE(testing::PrintToString(std::string(white)));
        Diagnostics ribbons;
        tool::checkRibbons(textSourceFrom("r", withLine(tree.texts.at("mesh/ribbons.obj"), white)), ribbons);
        EXPECT_EQ(ribbons.messages.size(), 1u);
        Diagnostics character;
        tool::readCharacter(textSourceFrom("c1", withLine(tree.texts.at("mesh/character_1.obj"), white)),
                            textSourceFrom("c2", tree.texts.at("mesh/character_2.obj")), character);
        EXPECT_EQ(character.messages.size(), 1u);
    }
}

}  // namespace
}  // namespace qx
