// The plug-in in a window of its own for the live modes: starts it with the
// options, feeds it a frame at a steady sixty a second, writes the trace,
// and turns the plug-in's forwarded keys into actions (fullscreen, restart
// at another level of detail, quit; the player keys go to the caller).
#pragma once

#include "app/beat_feed.h"
#include "app/command_line.h"
#include "app/playlist_control.h"
#include "app/plugin_host.h"
#include "app/spectrum_analyser.h"
#include "app/trace_writer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qx {

class LiveDancer {
public:
    explicit LiveDancer(const CommandLine& options) : options(options) {}

    bool start(std::string& error);
    // One frame with the stereo samples heard up to frame `end`; a null
    // analyser gives the plug-in silence.
    void frame(SpectrumAnalyser* analyser, const float* samples, int64_t count, int64_t end, double seconds);
    // The `frames` stereo frames at `rate` that end at frame `end` of the
    // stream are the latest the listener hears: they go to the beat tracker.
    void hear(const float* stereo, int64_t frames, int64_t end, int rate);
    // Drains the event queue; false when the session should end.
    bool pumpEvents(const std::function<void(PlayerKey)>& onPlayerKey);
    // Stops the plug-in and closes the trace; false when the trace failed.
    bool finish(std::string& error);

private:
    void toggleFullscreen();
    void restart(int lod);

    const CommandLine& options;
    PluginHost host;
    const QxLinuxExtension* extension = nullptr;
    uint32_t keyEventType = 0;
    TraceWriter trace;
    BeatFeed beats;
    long frameNumber = 0;
    uint64_t lastFrame = 0;
    bool failedRestart = false;
};

}  // namespace qx
