// The audio output of `play`: an SDL playback device fed from a decoded
// clip, which knows which frame is being heard at this moment (one device
// buffer behind what it was last handed), for a spectrum in step with the
// sound.
#pragma once

#include "app/audio_clip.h"
#include "app/playlist_control.h"

#include <SDL.h>

#include <string>

namespace qx {

constexpr int outputBufferFrames = 1024;

// What the audio callback shares with the frame loop, under the device lock.
struct OutputShared {
    const float* samples = nullptr;  // interleaved stereo
    int64_t frames = 0;
    int64_t position = 0;  // next frame to hand to the device
    bool paused = false;
    int rate = 44100;
    int bufferFrames = outputBufferFrames;
    // Where the latest block handed to the device starts, and when.
    bool haveBlock = false;
    int64_t blockStart = 0;
    uint64_t blockCounter = 0;
    int64_t heldPosition = 0;  // what is heard while paused or before the first block
    bool fedToTheEnd = false;  // the latest block holds the clip's last frame
};

class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput() { close(); }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default device at the rate (kept when it already has it).
    bool open(int rate, std::string& error);
    void close();
    // Starts playing the clip from its beginning; the clip must outlive it.
    void setClip(const AudioClip& clip);
    // Reads what is heard into state.position; `finished` once the clip has
    // been heard to its end.
    void read(PlayerState& state, bool& finished);
    // Applies a position changed by the keys (when it differs from
    // `heardBefore`) and the pause.
    void write(const PlayerState& state, int64_t heardBefore);

private:
    SDL_AudioDeviceID device = 0;
    OutputShared shared;
};

}  // namespace qx
