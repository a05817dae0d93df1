// Entry points of the scene for the window layer: start-up inside the
// window's creation (rendering context current), one frame per call, and the
// end of a module.
#pragma once

#include <cstdint>

namespace qx {

// Creates a SceneContext, makes it currentScene and runs the whole start-up.
void startScene();

// One complete frame with one energy value: advance, clear, draw, flush.
// Buffer swapping is the caller's. Does nothing when no scene exists. The
// spectrum (channel 0's bytes, at least 288), when the frame has one, is
// heard by the plug-in's own beat tracker.
void renderFrame(float energy, const unsigned char* spectrum = nullptr);

// Whether frames are drawn (the default) or only advanced: with drawing off,
// renderFrame moves the scene exactly as for a drawn frame (clock, dance,
// hair) but clears, draws and flushes nothing, and the module's Render reads
// nothing back and swaps nothing. For hosts that draw the frames of one run
// in several processes, each drawing a share of them.
void setFrameDrawing(bool draws);
bool framesDrawn();

// Deletes the texture objects of currentScene (only the first call after a
// start-up does anything); the rendering context must be current.
void deleteSceneTextures();

// Releases currentScene and everything its start-up allocated; the module
// has ended. Safe to call when there is none.
void releaseScene();

}  // namespace qx
