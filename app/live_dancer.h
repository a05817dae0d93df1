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
    // What is playing, for the window's title ("quavertix - NAME (level)").
    void setTrackName(const std::string& name);

private:
    void toggleFullscreen();
    void restart(int lod);
    void showTitle();
    // The client size that a start at this level is to have: the user's once
    // they chose one (--size or resizing the window), else the level's own.
    void windowSizeFor(int lod, int& width, int& height) const;
    // Gives a window that opened at its level's size the user's instead.
    void keepUserSize();

    const CommandLine& options;
    PluginHost host;
    const QxLinuxExtension* extension = nullptr;
    uint32_t keyEventType = 0;
    TraceWriter trace;
    BeatFeed beats;
    long frameNumber = 0;
    uint64_t lastFrame = 0;
    bool failedRestart = false;
    bool fullscreen = false;
    std::string trackName;
    bool userSized = false;  // the user chose the window's size
    int userWidth = 0;
    int userHeight = 0;
};

// The track's name for the title: "Artist - Title" from its tags, the title
// alone without an artist, else the file's name without its folders.
std::string trackNameOf(const std::string& artist, const std::string& title, const std::string& path);
// The window's title: "quavertix - " and the track's name, then the level of
// detail from the module's description ("Quavertix: Low level of detail"
// gives "(Low level of detail)").
std::string windowTitleOf(const std::string& trackName, const char* moduleDescription);

}  // namespace qx
