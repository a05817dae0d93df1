// A small, valid tree of asset sources written to a scratch folder, which a
// test may alter file by file before running the preparing tool on it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qx::test {

class AssetTree {
public:
    AssetTree();
    // Replaces the text of one source (a path below the assets folder).
    void set(const std::string& path, const std::string& text) { texts[path] = text; }
    // Replaces one image by a w x h image of the given PNG format (PNG_FORMAT_*).
    void setImage(const std::string& path, int width, int height, uint32_t format);
    // Writes the tree into a fresh folder and returns it.
    std::string write(const std::string& name) const;

    std::map<std::string, std::string> texts;
    struct Image {
        int width, height;
        uint32_t format;
    };
    std::map<std::string, Image> images;
};

// The pixel bytes the fixture writes for an RGBA image of the given side.
std::vector<unsigned char> fixturePixels(int width, int height, int channels);

}  // namespace qx::test
