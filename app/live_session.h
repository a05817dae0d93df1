// The windowed modes: `play` (a playlist through the audio output, the
// spectrum taken at the output's playback position), `capture` (a capture
// device, monitor sources included) and the demo. Keys arrive as the
// plug-in's forwarded key events.
#pragma once

#include "app/audio_stream.h"
#include "app/command_line.h"

#include <string>
#include <vector>

namespace qx {

// A playlist entry: a file to decode when its turn comes, or the demo track.
struct PlaylistEntry {
    std::string path;  // empty: the demo track
};

// Exit status of the session.
int playPlaylist(const CommandLine& options, const std::vector<PlaylistEntry>& playlist);
int captureLive(const CommandLine& options);

// Prints the playback and capture devices to standard output.
int listAudioDevices();

// True when SDL finds a display that shows windows (not an off-screen or
// dummy driver picked for lack of one).
bool displayAvailable(bool verbose);

}  // namespace qx
