// qx_prepare ASSETS_DIR OUTPUT: checks the asset sources and writes the
// generated source of the embedded data. Any broken rule fails the run with
// "FILE:LINE: rule" messages and leaves no output behind.
#include <cstdio>
#include <fstream>
#include <string>

#include "assets/tool/prepare.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qx_prepare ASSETS_DIR OUTPUT\n");
        return 2;
    }
    const std::string output = argv[2];
    std::remove(output.c_str());
    qx::tool::Diagnostics diagnostics;
    qx::tool::PreparedAssets prepared;
    if (!qx::tool::prepareAssets(argv[1], prepared, diagnostics)) {
        diagnostics.print();
        std::fprintf(stderr, "qx_prepare: %zu problem(s) in the asset sources\n", diagnostics.messages.size());
        return 1;
    }
    const std::string partial = output + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << qx::tool::emitEmbeddedSource(prepared);
        if (!out) {
            std::fprintf(stderr, "%s:0: cannot be written\n", partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "%s:0: cannot be written\n", output.c_str());
        return 1;
    }
    return 0;
}
