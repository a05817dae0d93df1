// The preparing tool's ribbon checks on arbitrary text, and what they promise:
// a source they pass, once cut into records, scrambled and unscrambled as at
// start-up, loads without a fatal error into one ribbon per face and pass.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/tool/record_block.h"
#include "assets/tool/ribbon_source.h"
#include "fatal_error_trap.h"
#include "fuzz_support.h"
#include "hair/ribbon_set.h"
#include "mesh/text_records.h"

using namespace qx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tool::TextSource source =
        tool::textSourceFrom("ribbons.obj", std::string(reinterpret_cast<const char*>(data), size));
    tool::Diagnostics diagnostics;
    const int faces = tool::checkRibbons(source, diagnostics);
    if (!diagnostics.empty()) return 0;

    std::vector<unsigned char> block = tool::buildRecordBlock(source, diagnostics);
    QX_FUZZ_CHECK(diagnostics.empty());
    const int32_t recordCount = static_cast<int32_t>(source.lines.size());
    QX_FUZZ_CHECK(block.size() == static_cast<size_t>(recordCount) * 40 + 4);
    char* text = reinterpret_cast<char*>(block.data());
    QX_FUZZ_CHECK(storedRecordCount(text, recordCount) == recordCount);
    unscrambleRecords(text, recordCount);
    for (int32_t r = 0; r < recordCount; ++r) QX_FUZZ_CHECK(source.lines[r] == recordText(text, r));

    int vertexLines = 0;
    for (const std::string& line : source.lines) vertexLines += !line.empty() && line[0] == 'v';
    RibbonSet set;
    try {
        set.loadRibbons(text, recordCount);
    } catch (const fuzz::FatalErrorReached&) {
        QX_FUZZ_CHECK(!"a ribbon source the tool passed ends the loader");
    }
    QX_FUZZ_CHECK(set.ribbonCount == 2 * faces);
    QX_FUZZ_CHECK(set.vertexCount == 2 * vertexLines);
    return 0;
}
