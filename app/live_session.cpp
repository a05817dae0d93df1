/*
 * Runs the windowed sessions and lists the sound devices. Both sessions are set up in the same
 * order: display and SDL's audio, then the sound source, then the dancer's window, and a failure
 * at one of these steps prints a message and gives status 1. Their loops drain the key events
 * first, then take the latest stereo samples, pass them to the beat tracker unless paused, and
 * draw a frame. In playback the PlayerState is what the parts share: the output fills it in, the
 * keys change it, and the output gets it back with the position from before the keys.
 */
#include "app/live_session.h"

#include "app/audio_capture.h"
#include "app/audio_output.h"
#include "app/demo_track.h"
#include "app/live_dancer.h"
#include "app/messages.h"
#include "app/playlist_control.h"
#include "app/spectrum_analyser.h"
#include "app/stderr_silencer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qx {

namespace {

// The display is tried before the sound, so a machine with neither gets the message about the
// display. withoutDisplay is the hint that goes in the parentheses of that message.
bool openWindowSystem(bool verbose, const char* withoutDisplay, std::string& error) {
    if (!displayAvailable(verbose)) {
        error = std::string("no display to open a window on (") + withoutDisplay + ")";
        return false;
    }
    StderrSilencer quiet(!verbose);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        return false;
    }
    return true;
}

// A playlist entry being played: its decoded stream (over the synthesised
// clip for the demo track).
struct Track {
    // Declared before the stream that reads it: members are destroyed in reverse order, so the
    // stream goes first. Null for a file.
    std::unique_ptr<AudioClip> demo;
    std::unique_ptr<AudioStream> stream;
};

// Opens entries from `index` on until one plays; reports and skips the rest.
bool loadPlayable(const std::vector<PlaylistEntry>& playlist, int& index, int step, Track& track, bool verbose) {
    // On success index is the entry that opened: starting at 1 with step 1, a bad entry 1 and a
    // good entry 2 leave it at 2. When nothing opens it has run off the list, to -1 going back or
    // to the playlist's size going forward, so callers must not use it after false.
    for (; index >= 0 && index < static_cast<int>(playlist.size()); index += step) {
        const PlaylistEntry& entry = playlist[static_cast<size_t>(index)];
        if (entry.path.empty()) {
            track.demo = std::make_unique<AudioClip>();
            synthesiseDemoTrack(*track.demo);
            track.stream = clipStream(*track.demo);
            return true;
        }
        std::string problem;
        track.stream = openAudioStream(entry.path, problem, verbose);
        if (track.stream) {
            if (verbose) printMessage("playing %s", audioSourceName(entry.path).c_str());
            return true;
        }
        printMessage("%s: %s%s", audioSourceName(entry.path).c_str(), problem.c_str(), playlist.size() > 1 ? " (skipped)" : "");
    }
    return false;
}

// The name of an entry for the window's title.
std::string entryName(const PlaylistEntry& entry, const Track& track) {
    if (entry.path.empty()) return "Demo Track";
    const AudioTags tags = track.stream->tags();
    return trackNameOf(tags.artist, tags.title, audioSourceName(entry.path));
}

// Frames in the track for the seek keys; while unknown, as far as they go.
int64_t knownLength(const AudioStream& stream) {
    // A quarter of the 64-bit range leaves room to add a seek step to the length without overflow.
    return stream.frameCount() >= 0 ? stream.frameCount() : INT64_MAX / 4;
}

}  // namespace

// After true the video subsystem stays initialised for the window to come. SDL counts these
// initialisations, so calling this twice, as the demo does, is harmless.
bool displayAvailable(bool verbose) {
    const char* chosen = getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as not chosen.
    bool explicitDriver = chosen != nullptr && *chosen != '\0';
    {
        // Probing for a display makes some libraries complain on stderr.
        StderrSilencer quiet(!verbose);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL falls back to its off-screen driver when there is no display; only
    // a user who asks for it gets a window nobody can see.
    bool real = explicitDriver || (driver != nullptr && strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0 &&
                                   strcmp(driver, "evdev") != 0);
    // Video is shut down again so that an offline render can start it afresh with the off-screen
    // driver.
    if (!real) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return real;
}

int playPlaylist(const CommandLine& options, const std::vector<PlaylistEntry>& playlist) {
    std::string error;
    if (!openWindowSystem(options.verbose, "to make a video instead: quavertix render FILE -o video.mp4", error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    PlayerState state;
    state.entryCount = static_cast<int>(playlist.size());
    auto track = std::make_unique<Track>();
    // state.entry is passed by reference, so it moves on to the first entry that opens and the
    // session starts there.
    if (!loadPlayable(playlist, state.entry, 1, *track, options.verbose)) {
        // With a single file, loadPlayable has already said what was wrong.
        if (playlist.size() > 1) printMessage("no file of the playlist could be played");
        return 1;
    }
    AudioOutput output;
    // The sound library's own complaints stay off the terminal: the line
    // printed below says what went wrong.
    auto openOutput = [&](int rate) {
        StderrSilencer quiet(!options.verbose);
        return output.open(rate, error);
    };
    if (!openOutput(track->stream->sampleRate())) {
        printMessage("%s", error.c_str());
        return 1;
    }
    LiveDancer dancer(options);
    dancer.setTrackName(entryName(playlist[static_cast<size_t>(state.entry)], *track));
    if (!dancer.start(error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    auto analyser = std::make_unique<SpectrumAnalyser>(track->stream->sampleRate());
    output.setStream(*track->stream);
    state.sampleRate = track->stream->sampleRate();
    state.length = knownLength(*track->stream);

    // Loads another entry; steps over bad files in the direction of travel.
    auto switchTo = [&](int index, int step) {
        // The new entry is loaded into a Track of its own, so the current stream is untouched if
        // nothing opens. index is the lambda's own copy, and loadPlayable may move it past bad
        // files before it is stored in state.entry.
        auto next = std::make_unique<Track>();
        if (!loadPlayable(playlist, index, step, *next, options.verbose)) return false;
        const int rate = next->stream->sampleRate();
        if (!openOutput(rate)) {
            printMessage("%s", error.c_str());
            return false;
        }
        // An analyser is built for one sample rate, so it is replaced only when the rate changes.
        if (rate != state.sampleRate) analyser = std::make_unique<SpectrumAnalyser>(rate);
        output.setStream(*next->stream);  // the output no longer reads the old stream
        track = std::move(next);
        state.entry = index;
        dancer.setTrackName(entryName(playlist[static_cast<size_t>(index)], *track));
        state.sampleRate = rate;
        state.length = knownLength(*track->stream);
        state.position = 0;
        // A new track starts playing even if the player was paused or stopped before.
        state.paused = state.stopped = false;
        return true;
    };

    std::vector<float> recent;
    bool running = true;
    while (running) {
        output.feed();
        bool finished = false;
        output.read(state, finished);
        // applyPlayerKey changes state.entry before the new track is loaded; this keeps the entry
        // that is really playing.
        int previousEntry = state.entry;
        // The position before the keys act, passed to the output beside the one they may have
        // changed.
        int64_t heard = state.position;
        running = dancer.pumpEvents([&](PlayerKey key) {
            if (applyPlayerKey(state, key).changeEntry) {
                // The step follows the direction of the key: from entry 2 to target 1 it is -1, so
                // if 1 is bad entry 0 is tried next. If none opens, the entry goes back to the one
                // that was playing.
                int target = state.entry;
                state.entry = previousEntry;
                if (!switchTo(target, target < previousEntry ? -1 : 1)) state.entry = previousEntry;
                // One drain can bring several keys, so the next key has to start from the entry
                // just loaded.
                previousEntry = state.entry;
                // The new track starts at 0, and the old track's position would mean nothing in
                // it.
                heard = 0;
            } else if (!track->stream->seekable()) {
                state.position = heard;  // a pipe plays on where it is
            }
        });
        if (!running) break;
        output.write(state, heard);
        if (finished) {
            // The session ends after the last entry, or when no later one can be opened. Otherwise
            // the loop starts over, so that the new stream is fed and its state read before a
            // frame is drawn.
            if (state.entry + 1 >= state.entryCount || !switchTo(state.entry + 1, 1)) break;
            continue;
        }
        // Taken after the keys, so a seek shows in this very frame.
        double seconds = static_cast<double>(state.position) / state.sampleRate;
        // The spectrum's window, and enough before it that the beat tracker
        // misses nothing when a frame runs late.
        const int64_t size = std::max<int64_t>(analyser->windowFrames(), state.sampleRate / 8);
        // Two floats per stereo frame. At 48000 Hz an eighth of a second is 6000 frames, over
        // seven picture frames at sixty a second. The size is worked out on each pass because the
        // rate and the analyser can change with the track.
        recent.resize(static_cast<size_t>(size) * 2);
        output.recent(state.position, size, recent.data());
        // Paused or stopped, the plug-in hears silence, as from any player.
        bool silent = state.stopped || state.paused;
        if (!silent) dancer.hear(recent.data(), size, state.position, state.sampleRate);
        // The end is counted within the buffer here, so it is size, while hear() above takes the
        // position in the track.
        dancer.frame(silent ? nullptr : analyser.get(), recent.data(), size, size, seconds);
    }
    // Closed while the track still exists, because the output reads from its stream.
    output.close();
    if (!dancer.finish(error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    return 0;
}

int captureLive(const CommandLine& options) {
    std::string error;
    if (!openWindowSystem(options.verbose, "capture dances in a window; set DISPLAY or WAYLAND_DISPLAY", error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    std::string deviceName;
    // Without --device the name stays empty, which stands for the default device.
    if (!options.device.empty() && !findCaptureDevice(options.device, deviceName, error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    AudioCapture capture;
    // Declared outside the block so that the silencer is gone before a failure is printed;
    // printMessage writes to stderr too.
    bool opened = false;
    {
        StderrSilencer quiet(!options.verbose);
        opened = capture.open(deviceName, error);
    }
    if (!opened) {
        printMessage("%s", error.c_str());
        return 1;
    }
    const std::string source = deviceName.empty() ? "the default capture device" : deviceName;
    LiveDancer dancer(options);
    dancer.setTrackName("capturing from " + source);
    if (!dancer.start(error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    if (options.verbose) printMessage("capturing from %s", source.c_str());
    capture.start();
    SpectrumAnalyser analyser(AudioCapture::sampleRate);
    // The spectrum's window, and enough before it that the beat tracker
    // misses nothing when a frame runs late.
    const int64_t window = std::max<int64_t>(analyser.windowFrames(), AudioCapture::sampleRate / 8);
    // Allocated once, since the capture rate is fixed, unlike that of a playlist.
    std::vector<float> recent(static_cast<size_t>(window) * 2);
    bool paused = false;
    for (;;) {
        bool running = dancer.pumpEvents([&](PlayerKey key) {
            // Live sound has no entries or positions to move between, so the other player keys do
            // nothing. Both of these keys toggle.
            if (key == PlayerKey::togglePause || key == PlayerKey::pause) paused = !paused;
        });
        if (!running) break;
        // Read even while paused, so the total, which also gives the frame's time, keeps up with
        // the device. The dancer gets silence meanwhile.
        const int64_t total = capture.latest(recent.data(), window);
        if (!paused) dancer.hear(recent.data(), window, total, AudioCapture::sampleRate);
        dancer.frame(paused ? nullptr : &analyser, recent.data(), window, window,
                     static_cast<double>(total) / AudioCapture::sampleRate);
    }
    capture.close();
    if (!dancer.finish(error)) {
        printMessage("%s", error.c_str());
        return 1;
    }
    return 0;
}

// Needs only SDL's audio subsystem, so it works without a display.
int listAudioDevices() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        printMessage("no audio device: %s", SDL_GetError());
        return 1;
    }
    printf("Audio driver: %s\n", SDL_GetCurrentAudioDriver());
    // The index doubles as SDL's capture flag: 0 asks for playback devices, 1 for capture devices.
    for (int capture = 0; capture < 2; ++capture) {
        int count = SDL_GetNumAudioDevices(capture);
        printf("%s devices%s:\n", capture ? "Capture" : "Playback",
               capture ? " (for quavertix capture --device NAME; monitors capture what is playing)" : "");
        // SDL gives -1 when it cannot list the devices; the loop below then does not run.
        if (count <= 0) printf("  (none found)\n");
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, capture);
            printf("  %s\n", name != nullptr ? name : "(unnamed)");
        }
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
}

}  // namespace qx
