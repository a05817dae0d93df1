// The camera presets source: ten lines 'pitch yaw distance', emitted as ten
// records (pitch, yaw, distance, 0).
#pragma once

#include <vector>

#include "assets/tool/diagnostics.h"
#include "assets/tool/text_source.h"

namespace qx::tool {

constexpr int cameraPresetCount = 10;

std::vector<float> buildCameraPresets(const TextSource& source, Diagnostics& diagnostics);

}  // namespace qx::tool
