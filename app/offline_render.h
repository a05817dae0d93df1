// `quavertix render`: drives the plug-in headless on a virtual clock that
// advances exactly one frame time per frame, reads every finished frame back
// through the capture buffer into a slot of the frame ring, and goes on
// drawing while the ring's threads scale, encode and write earlier frames
// to a FrameSink.
#pragma once

#include "app/audio_stream.h"
#include "app/command_line.h"

#include <string>

namespace qx {

// Renders `audio` (called `sourceName` in messages) to `output`; returns the
// exit status. The stream is read once, from its current position.
int renderOffline(const CommandLine& options, AudioStream& audio, const std::string& sourceName,
                  const std::string& output);

}  // namespace qx
