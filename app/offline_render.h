// `quavertix render`: drives the plug-in headless on a virtual clock that
// advances exactly one frame time per frame, reads every finished frame back
// through the capture buffer and hands it to a VideoSink.
#pragma once

#include "app/audio_clip.h"
#include "app/command_line.h"

#include <string>

namespace qx {

// Renders `audio` (called `sourceName` in messages) to `output`; returns the
// exit status.
int renderOffline(const CommandLine& options, const AudioClip& audio, const std::string& sourceName,
                  const std::string& output);

}  // namespace qx
