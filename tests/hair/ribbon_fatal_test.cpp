#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hair/ribbon_set.h"
#include "tests/hair/record_block.h"

using namespace qx;
using qx::test::recordBlock;

namespace fs = std::filesystem;

namespace {

// A scratch directory for the log. The death-test child may rerun this test
// from the start in a new process (always so on Windows), so the name must
// come out the same there: it is derived from the working directory, which
// the parent never changes and which differs between build trees.
fs::path scratchDirectory() {
    const size_t key = std::hash<std::string>{}(fs::current_path().string());
    return fs::temp_directory_path() / ("quavertix-hair-" + std::to_string(key));
}

void loadInto(const fs::path& dir, const std::vector<std::string>& lines) {
    fs::current_path(dir);
    std::vector<char> block = recordBlock(lines);
    RibbonSet set;
    set.loadRibbons(block.data(), static_cast<int32_t>(lines.size()));
}

}  // namespace

TEST(RibbonFatal, FaceSharingItsMiddleVertexEndsTheProcess) {
    const char* faces[] = {"f 1 1 2", "f 1 2 2"};
    for (const char* face : faces) {
        SCOPED_TRACE(face);
        const fs::path dir = scratchDirectory();
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::fflush(stdout);
        EXPECT_EXIT(loadInto(dir, {"v 0 0 0", "v 1 0 0", "v 0 0 1", "f 1 2 3", face}),
                    testing::ExitedWithCode(1), "");

        std::ifstream log(dir / "tessivo.log");
        std::stringstream text;
        text << log.rdbuf();
        log.close();
        EXPECT_EQ(text.str(), "Error loading mesh--face shares a vertex\n");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}
