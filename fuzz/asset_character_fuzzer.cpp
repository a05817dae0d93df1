// The preparing tool's character reader and checks on two arbitrary source
// files, and what they promise: sources they pass give the plug-in's parser
// the same root triangles and groups as the tool counted.
//
// Input: byte 0 tells where the text splits into the first and the second
// file (as a fraction of the rest), the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/tool/character_source.h"
#include "assets/tool/record_block.h"
#include "assets/tool/subdivision_check.h"
#include "fatal_error_trap.h"
#include "fuzz_support.h"
#include "mesh/character_mesh.h"
#include "mesh/text_records.h"

using namespace qx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = text.size() * data[0] / 255;
    const tool::TextSource first = tool::textSourceFrom("character_1.obj", text.substr(0, split));
    const tool::TextSource second = tool::textSourceFrom("character_2.obj", text.substr(split));

    tool::Diagnostics diagnostics;
    const tool::CharacterSource character = tool::readCharacter(first, second, diagnostics);
    if (!diagnostics.empty()) return 0;
    tool::checkCharacterTopology(character, diagnostics);
    if (!diagnostics.empty()) return 0;
    try {
        tool::checkSubdivision(character, first, second, diagnostics);
    } catch (const fuzz::FatalErrorReached&) {
        QX_FUZZ_CHECK(!"a character the tool's own checks passed ends the subdivision");
    }
    if (!diagnostics.empty()) return 0;

    // As embedded: records, scrambled, then unscrambled and parsed at start-up.
    std::vector<unsigned char> blocks[2] = {tool::buildRecordBlock(first, diagnostics),
                                            tool::buildRecordBlock(second, diagnostics)};
    QX_FUZZ_CHECK(diagnostics.empty());
    CharacterMesh mesh;
    int32_t vertices = 0;
    for (int b = 0; b < 2; ++b) {
        char* records = reinterpret_cast<char*>(blocks[b].data());
        const int32_t count = static_cast<int32_t>((b == 0 ? first : second).lines.size());
        unscrambleRecords(records, count);
        vertices = mesh.parseMeshBlock(records, count, vertices);
    }
    QX_FUZZ_CHECK(mesh.faceCount == static_cast<int32_t>(character.triangles.size()));
    QX_FUZZ_CHECK(mesh.groupCount == static_cast<int32_t>(character.groups.size()));
    QX_FUZZ_CHECK(mesh.vertexStore.indexMapCount == static_cast<int32_t>(character.indexMap.size()));
    for (size_t g = 0; g < character.groups.size(); ++g)
        QX_FUZZ_CHECK(character.groups[g].name == mesh.groupNames[g]);
    return 0;
}
