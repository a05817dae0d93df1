// The audio input of `capture`: an SDL capture device (a monitor source
// captures what the desktop plays) whose newest samples are kept in a ring.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// Finds a capture device by its full name or a unique part of it; false
// with `error` set when none or several match.
bool findCaptureDevice(const std::string& wanted, std::string& name, std::string& error);

class AudioCapture {
public:
    AudioCapture() = default;
    ~AudioCapture() { close(); }
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    static constexpr int sampleRate = 44100;

    // `name` empty: the system's default capture device.
    bool open(const std::string& name, std::string& error);
    void start();
    void close();
    // The newest `frames` stereo frames, oldest first (silence before the
    // first ones); returns the count of frames captured so far.
    int64_t latest(float* stereo, int64_t frames);

private:
    struct Shared {
        std::vector<float> ring = std::vector<float>(1 << 18);  // stereo frames * 2
        int64_t total = 0;                                      // frames captured so far
    };
    static void SDLCALL take(void* user, Uint8* stream, int bytes);

    SDL_AudioDeviceID device = 0;
    Shared shared;
};

}  // namespace qx
