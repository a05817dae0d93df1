// The plug-in's side of the host interface: the header, the five module
// records (one per level of detail) and their callbacks.
#pragma once

#include <cstdint>

#include "host/plugin_api.h"

namespace qx {

// The static header that winampVisGetHeader hands out.
PluginHeader* pluginHeader();

// Index 0..4 (Normal, Very low, Low, High, Very high); null otherwise.
ModuleRecord* getModule(int32_t index);

// Opens the visualization window of a module: 0 when it is open, 1 on failure.
int32_t openWindow(ModuleRecord* module);

// The energy of one frame: spectrum bytes 0..287 of channel 0, summed and
// scaled by 1/3000 (0 .. 24.48).
float spectrumEnergy(const ModuleRecord& module);

// The about box's text and caption.
const char* aboutText();
extern const char* const aboutCaption;

}  // namespace qx
