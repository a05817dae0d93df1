// The preparing tool's morph table reader on arbitrary text, against a small
// fixed character (a face group and a body group): the table always holds
// one block of 45 floats per index-map entry of a marked vertex.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/tool/character_source.h"
#include "assets/tool/morph_source.h"
#include "fuzz_support.h"

using namespace qx;

namespace {

const char* const firstBlock =
    "v 0 1 0\nv 1 1 0\nv 0 2 0\nv 1 2 0\ng body\nf 1 2 3\n";
const char* const secondBlock =
    "v 0 2 0\nv 1 2 0\nv 0 3 0\nv 1 3 0\nv 0.5 3.5 0\ng face\nf 1 2 3\nf 2 4 3\ng eyes\nf 3 4 5\n";

const tool::CharacterSource& character() {
    static const tool::CharacterSource loaded = [] {
        tool::Diagnostics diagnostics;
        return tool::readCharacter(tool::textSourceFrom("character_1.obj", firstBlock),
                                   tool::textSourceFrom("character_2.obj", secondBlock), diagnostics);
    }();
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tool::TextSource source =
        tool::textSourceFrom("morphs.txt", std::string(reinterpret_cast<const char*>(data), size));
    tool::Diagnostics diagnostics;
    const std::vector<float> table = tool::buildMorphTable(source, character(), diagnostics);
    size_t marked = 0;
    for (const tool::IndexEntry& entry : character().indexMap) marked += character().slots[entry.slot].marked;
    QX_FUZZ_CHECK(table.size() == 45 * marked);
    return 0;
}
