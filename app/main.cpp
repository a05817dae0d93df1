// quavertix: the dancer of vis_Quavertix.so on the demo track, audio files,
// live capture, or rendered offline into a video.
#include "app/audio_clip.h"
#include "app/audio_stream.h"
#include "app/command_line.h"
#include "app/demo_track.h"
#include "app/interrupt.h"
#include "app/live_session.h"
#include "app/messages.h"
#include "app/offline_render.h"
#include "app/plugin_host.h"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace qx;

namespace {

// Renders the demo track or the first file given. Unless demoTrack is set, options.files must hold
// at least one entry.
int renderCommand(const CommandLine& options) {
    // Declared before the stream, which reads from it for the demo track, so that it outlives the
    // stream.
    AudioClip clip;
    std::unique_ptr<AudioStream> stream;
    std::string name;
    if (options.demoTrack) {
        synthesiseDemoTrack(clip);
        stream = clipStream(clip);
        name = "the demo track";
    } else {
        name = audioSourceName(options.files[0]);
        std::string problem;
        stream = openAudioStream(options.files[0], problem, options.verbose);
        if (!stream) {
            printMessage("%s: %s", name.c_str(), problem.c_str());
            return 1;
        }
    }
    return renderOffline(options, *stream, name, options.output);
}

// Dances in a window where there is a display, and otherwise renders the same track to a video in
// the current folder.
int demoCommand(const CommandLine& options) {
    if (displayAvailable(options.verbose)) {
        // One default entry: its empty path means the demo track.
        std::vector<PlaylistEntry> playlist(1);
        return playPlaylist(options, playlist);
    }
    const char* out = "quavertix-demo.mp4";
    printMessage("no display found: rendering the demo to %s instead", out);
    AudioClip clip;
    synthesiseDemoTrack(clip);
    std::unique_ptr<AudioStream> stream = clipStream(clip);
    return renderOffline(options, *stream, "the demo track", out);
}

}  // namespace

int main(int argc, char** argv) {
    // Monitor sources (what the desktop is playing) are capture devices too,
    // and the sound server shows the program under its own name.
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    // SDL reads these hints when its audio starts, so they are set before any command runs.
    SDL_SetHint(SDL_HINT_APP_NAME, "Quavertix");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Quavertix");
    CommandLine options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) {
        printMessage("%s", error.c_str());
        // Status 2 marks a command line that cannot be used, as opposed to 1 for a failure while
        // running.
        return 2;
    }
    // These commands answer on standard output, so they are handled before the plug-in's output is
    // silenced.
    switch (options.command) {
    case Command::help:
        fputs(usageText(), stdout);
        return 0;
    case Command::version:
        printf("quavertix %s\n", QX_VERSION);
        return 0;
    case Command::listDevices:
        return listAudioDevices();
    default:
        break;
    }
    if (!options.verbose) silencePluginOutput();
    catchInterrupts();
    switch (options.command) {
    case Command::render:
        return renderCommand(options);
    case Command::play: {
        std::vector<PlaylistEntry> playlist;
        for (const std::string& file : options.files) playlist.push_back(PlaylistEntry{file});
        return playPlaylist(options, playlist);
    }
    case Command::capture:
        return captureLive(options);
    // Help, version and the device list have already returned, so whatever is not render, play or
    // capture runs the demo.
    default:
        return demoCommand(options);
    }
}
