/*
 * Turns preset lines of three numbers into a flat array of exactly 40 floats. Bad and surplus
 * lines are reported and skipped, so reading goes on and later mistakes are found too.
 */
#include "assets/tool/camera_source.h"

namespace qx::tool {

std::vector<float> buildCameraPresets(const TextSource& source, Diagnostics& diagnostics) {
    std::vector<float> presets;
    for (size_t i = 0; i < source.lines.size(); ++i) {
        const std::string& text = source.lines[i];
        const int line = static_cast<int>(i) + 1;
        if (isCommentOrBlank(text)) continue;
        const std::vector<std::string> words = splitWords(text);
        float v[3];
        if (words.size() != 3 || !readFloat(words[0], v[0]) || !readFloat(words[1], v[1]) ||
            !readFloat(words[2], v[2])) {
            diagnostics.report(source.name, line, "camera preset must be 'pitch yaw distance'");
            continue;
        }
        if (static_cast<int>(presets.size()) == 4 * cameraPresetCount) {
            diagnostics.report(source.name, line, "more than 10 camera presets");
            continue;
        }
        presets.insert(presets.end(), {v[0], v[1], v[2], 0.0f});
    }
    // A source that was not loaded gets no message here. The resize below fills missing presets
    // with zeros: seven good lines give 28 floats, and 12 zeros follow.
    if (source.loaded && static_cast<int>(presets.size()) < 4 * cameraPresetCount) {
        diagnostics.report(source.name, static_cast<int>(source.lines.size()), "fewer than 10 camera presets");
    }
    presets.resize(4 * cameraPresetCount, 0.0f);
    return presets;
}

}  // namespace qx::tool
