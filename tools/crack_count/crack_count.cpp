// Counts cracks in the skirt over rendered frames: dark pixels enclosed by
// the skirt's white (see skirt_cracks.h).
//   crack_count [--list] FRAME.png|DIR ...
// A directory stands for the PNG files in it, in name order (the numbered
// frames of `quavertix render ... -o DIR/`). Prints one line per frame with
// cracks (with --list), then the totals. Exit status 0 when no frame has a
// crack, 1 when some do, 2 when a file cannot be read.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "skirt_cracks.h"
#include "support/sdl_offscreen.h"

namespace {

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool listPngs(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (endsWith(name, ".png")) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out.push_back(dir + "/" + name);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool list = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list") {
            list = true;
        } else if (a == "--help" || a == "-h" || (!a.empty() && a[0] == '-')) {
            std::fprintf(stderr, "usage: crack_count [--list] FRAME.png|DIR ...\n");
            return 2;
        } else if (isDirectory(a)) {
            if (!listPngs(a, files)) {
                std::fprintf(stderr, "crack_count: cannot read the folder %s\n", a.c_str());
                return 2;
            }
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: crack_count [--list] FRAME.png|DIR ...\n");
        return 2;
    }
    int framesWithCracks = 0, cracks = 0, pixels = 0, longestRun = 0, run = 0;
    std::vector<unsigned char> rgba;
    for (const std::string& file : files) {
        int width = 0, height = 0;
        if (!qx::test::readPng(file, rgba, width, height)) {
            std::fprintf(stderr, "crack_count: %s is not a readable PNG file\n", file.c_str());
            return 2;
        }
        const std::vector<qx::tool::SkirtCrack> found = qx::tool::findSkirtCracks(rgba.data(), width, height);
        if (found.empty()) {
            run = 0;
            continue;
        }
        ++framesWithCracks;
        longestRun = std::max(longestRun, ++run);
        int framePixels = 0;
        for (const qx::tool::SkirtCrack& c : found) framePixels += c.pixels;
        cracks += static_cast<int>(found.size());
        pixels += framePixels;
        if (list) {
            const qx::tool::SkirtCrack& c = found.front();
            std::printf("%s: %d cracks, %d pixels, first at x %d-%d y %d-%d\n", file.c_str(),
                        static_cast<int>(found.size()), framePixels, c.left, c.right, c.top, c.bottom);
        }
    }
    std::printf("%d of %d frames with cracks in the skirt (%d cracks, %d dark pixels enclosed by its white; "
                "longest run %d frames)\n",
                framesWithCracks, static_cast<int>(files.size()), cracks, pixels, longestRun);
    return framesWithCracks == 0 ? 0 : 1;
}
