/*
 * Looks up SDL capture devices by name and records the opened one as 44.1 kHz stereo floats. SDL
 * calls take() on its own audio thread; it writes each block into a ring and advances a running
 * frame count, and latest() copies the newest frames out under the device lock, which keeps the
 * callback from running meanwhile. SDL opens a device paused, so open() has to be followed by
 * start() before the count moves.
 */
#include "app/audio_capture.h"

#include <cstring>

namespace qx {

// The exact pass runs first, so a full name that is also part of a longer one selects its own
// device instead of being called ambiguous.
bool findCaptureDevice(const std::string& wanted, std::string& name, std::string& error) {
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* candidate = SDL_GetAudioDeviceName(i, 1);
        if (candidate != nullptr && wanted == candidate) {
            name = candidate;
            return true;
        }
    }
    // A unique part of a name will do ("monitor", "USB").
    name.clear();
    for (int i = 0; i < count; ++i) {
        const char* candidate = SDL_GetAudioDeviceName(i, 1);
        if (candidate == nullptr || strcasestr(candidate, wanted.c_str()) == nullptr) continue;
        if (!name.empty()) {
            error = "capture device '" + wanted + "' is ambiguous: '" + name + "' or '" + candidate +
                    "' (see quavertix --list-devices)";
            return false;
        }
        name = candidate;
    }
    if (name.empty()) {
        error = "no capture device named '" + wanted + "' (see quavertix --list-devices)";
        return false;
    }
    return true;
}

void SDLCALL AudioCapture::take(void* user, Uint8* stream, int bytes) {
    Shared& s = *static_cast<Shared*>(user);
    const float* in = reinterpret_cast<const float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    const int64_t ringFrames = static_cast<int64_t>(s.ring.size() / 2);
    for (int i = 0; i < frames; ++i) {
        // The ring's 1 << 18 floats make 131072 stereo frames, about 3 seconds, so frame 131072
        // overwrites frame 0.
        int64_t slot = (s.total + i) % ringFrames;
        s.ring[slot * 2] = in[i * 2];
        s.ring[slot * 2 + 1] = in[i * 2 + 1];
    }
    s.total += frames;
}

bool AudioCapture::open(const std::string& name, std::string& error) {
    SDL_AudioSpec want = {}, have = {};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = take;
    want.userdata = &shared;
    // The final 0 allows no changes, so SDL converts to the wanted format itself and take() can
    // count on stereo floats.
    device = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0);
    if (device == 0) {
        error = std::string("no audio capture device") + (name.empty() ? "" : " " + name) + ": " + SDL_GetError();
        return false;
    }
    return true;
}

void AudioCapture::start() {
    if (device != 0) SDL_PauseAudioDevice(device, 0);
}

void AudioCapture::close() {
    if (device != 0) SDL_CloseAudioDevice(device);
    // With the id back at 0, a second close(), such as the destructor's, does nothing.
    device = 0;
}

int64_t AudioCapture::latest(float* stereo, int64_t frames) {
    SDL_LockAudioDevice(device);
    const int64_t total = shared.total;
    const int64_t ringFrames = static_cast<int64_t>(shared.ring.size() / 2);
    for (int64_t i = 0; i < frames; ++i) {
        // With 100 frames captured and 512 asked for, f starts at -412: 412 frames of silence,
        // then frame 0.
        int64_t f = total - frames + i;
        bool have = f >= 0;
        size_t slot = have ? static_cast<size_t>(f % ringFrames) : 0;
        stereo[i * 2] = have ? shared.ring[slot * 2] : 0.0f;
        stereo[i * 2 + 1] = have ? shared.ring[slot * 2 + 1] : 0.0f;
    }
    SDL_UnlockAudioDevice(device);
    return total;
}

}  // namespace qx
