// The audio output of `play`: an SDL playback device fed from a decoded
// stream, which knows which frame is being heard at this moment (one device
// buffer behind what it was last handed), for a spectrum in step with the
// sound. The stream is decoded a few seconds ahead into a ring that also
// keeps the last seconds heard, for the spectrum's window: memory stays the
// same however long the track.
#pragma once

#include "app/audio_stream.h"
#include "app/playlist_control.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qx {

constexpr int outputBufferFrames = 1024;

// What the audio callback shares with the frame loop, under the device lock.
struct OutputShared {
    float* ring = nullptr;  // interleaved stereo, ringFrames long
    int64_t ringFrames = 0;
    int64_t ringStart = 0;   // oldest frame still in the ring
    int64_t available = 0;   // frames decoded so far (the ring ends there)
    int64_t frames = INT64_MAX;  // the stream's end, once decoded to it
    int64_t position = 0;  // next frame to hand to the device
    bool paused = false;
    int rate = 44100;
    int bufferFrames = outputBufferFrames;
    // Where the latest block handed to the device starts, and when.
    bool haveBlock = false;
    int64_t blockStart = 0;
    uint64_t blockCounter = 0;
    int64_t heldPosition = 0;  // what is heard while paused or before the first block
    bool fedToTheEnd = false;  // the latest block holds the stream's last frame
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
    // Starts playing the stream from where it stands; the stream must
    // outlive it (or the next setStream()).
    void setStream(AudioStream& stream);
    // Decodes ahead of the device; call once a frame. (A stream that cannot
    // seek, such as a pipe that may bring its audio no faster than it plays,
    // is read on a thread of its own instead, so the frames never wait.)
    void feed();
    // Reads what is heard into state.position (and the length, once known);
    // `finished` once the stream has been heard to its end.
    void read(PlayerState& state, bool& finished);
    // Applies a position changed by the keys (when it differs from
    // `heardBefore`, and the stream can seek) and the pause.
    void write(const PlayerState& state, int64_t heardBefore);
    // The `count` frames that end at frame `end`, silence where the ring no
    // longer (or not yet) holds them.
    void recent(int64_t end, int64_t count, float* stereo);

private:
    // One block into the ring; false when it is far enough ahead or at the end.
    bool feedBlock();
    void stopFeeder();

    SDL_AudioDeviceID device = 0;
    OutputShared shared;
    AudioStream* stream = nullptr;
    std::vector<float> ring;
    std::vector<float> block;
    std::thread feeder;
    std::atomic<bool> stopFeeding{false};
};

}  // namespace qx
