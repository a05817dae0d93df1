/*
 * Builds a small set of asset sources in memory and writes it to disk as real text and PNG files.
 * The constructor fills two maps keyed by relative path, a test may then change entries, and
 * write() turns whatever they hold at that moment into a folder. Image content comes from
 * fixturePixels, so a test can compute the expected bytes again instead of storing them.
 */
#include "tool_fixture.h"

#include <png.h>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "assets/tool/names.h"

namespace qx::test {

AssetTree::AssetTree() {
    texts["mesh/character_1.obj"] =
        "# body\n"
        "v 0 0 0\n"
        "v 1 0 0\n"
        "v 0 1 0\n"
        "v 1 1 0\n"
        "g body\n"
        "f 1 2 4 3\n";
    texts["mesh/character_2.obj"] =
        "v 1 1 0\n"
        "v 2 1 0\n"
        "v 1 2 0\n"
        "g face\n"
        "f 1 2 3\n";
    texts["mesh/ribbons.obj"] =
        "v 0 0 0\n"
        "v 0.1 0 0\n"
        "v 0.05 0 1\n"
        "f 1 2 3\n";
    std::string morphs;
    for (int k = 0; k < 15; ++k) {
        morphs += "target " + std::to_string(k) + " " + tool::morphTargetNames[k] + "\n";
        // Vertex 1 of the second mesh lies at (1, 1, 0), the same point as vertex 4 of the first.
        // Targets 0 and 1 thus move one shared point, each naming it through a different mesh.
        if (k == 0) morphs += "2:1 0.001 0 0\n";
        if (k == 1) morphs += "1:4 0 0.002 0\n";
        if (k == 14) morphs += "2:3 0 0 -0.003\n";
    }
    texts["mesh/morphs.txt"] = morphs;
    texts["choreography/keyframes.txt"] =
        "# a sway\n"
        "keyframe 3 sway to the right\n"
        "eyes 0.02 0.5 0.03 0.52\n"
        "morph smile=0.5 blink_l=1\n"
        "upperarm_r 10 20 30\n"
        "root 1 2 -3.5\n"
        "end\n";
    std::string camera;
    // Line p reads "-p 170+p 100", so the last one is "-9 179 100".
    for (int p = 0; p < 10; ++p) camera += std::to_string(-p) + " " + std::to_string(170 + p) + " 100\n";
    texts["camera_presets.txt"] = camera;
    images["textures/clothes.png"] = {256, 256, PNG_FORMAT_RGBA};
    images["textures/face.png"] = {256, 256, PNG_FORMAT_RGBA};
    images["textures/hair.png"] = {128, 128, PNG_FORMAT_RGBA};
}

void AssetTree::setImage(const std::string& path, int width, int height, uint32_t format) {
    images[path] = {width, height, format};
}

std::vector<unsigned char> fixturePixels(int width, int height, int channels) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    // The first term alone repeats every 256 bytes. The second shifts the pattern by one every
    // 4096 bytes, so byte 0 is 0 and byte 4096 is 1, and displaced rows show up.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    return pixels;
}

namespace {
void makeFolders(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
}
}  // namespace

std::string AssetTree::write(const std::string& name) const {
    const std::string root = std::string(QX_TOOL_TEST_DIR) + "/" + name;
    // Clears what an earlier run left behind. Tests that pass the same name share one folder and
    // would erase each other's files.
    std::filesystem::remove_all(root);
    for (const auto& [path, text] : texts) {
        makeFolders(root + "/" + path);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // anything reads it.
        std::ofstream(root + "/" + path, std::ios::binary | std::ios::trunc) << text;
    }
    for (const auto& [path, image] : images) {
        makeFolders(root + "/" + path);
        png_image png;
        // libpng's simplified interface expects a zeroed structure with the version set before
        // use.
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(image.width);
        png.height = static_cast<png_uint_32>(image.height);
        png.format = image.format;
        const std::vector<unsigned char> pixels =
            fixturePixels(image.width, image.height, static_cast<int>(PNG_IMAGE_PIXEL_CHANNELS(image.format)));
        // A row stride of 0 means tightly packed rows, which is how fixturePixels lays them out.
        png_image_write_to_file(&png, (root + "/" + path).c_str(), 0, pixels.data(), 0, nullptr);
    }
    return root;
}

}  // namespace qx::test
