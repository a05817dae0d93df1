#include "app/audio_output.h"

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

void SDLCALL fillOutput(void* user, Uint8* stream, int bytes) {
    OutputShared& s = *static_cast<OutputShared*>(user);
    float* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    if (s.paused || s.samples == nullptr) {
        memset(stream, 0, static_cast<size_t>(bytes));
        return;
    }
    // Past the end the last real block keeps the clock, so that what is heard
    // runs on to the end instead of restarting one buffer behind it.
    if (s.position < s.frames || !s.haveBlock) {
        s.blockStart = s.position;
        s.blockCounter = SDL_GetPerformanceCounter();
        s.haveBlock = true;
    }
    s.fedToTheEnd = s.position + frames >= s.frames;
    for (int i = 0; i < frames; ++i) {
        int64_t f = s.position + i;
        bool inside = f < s.frames;
        out[i * 2] = inside ? s.samples[f * 2] : 0.0f;
        out[i * 2 + 1] = inside ? s.samples[f * 2 + 1] : 0.0f;
    }
    s.position = std::min(s.frames, s.position + frames);
}

// The frame being heard: the device plays the block before the one it was
// handed last, so what is audible runs one buffer behind the block's start.
int64_t heardPosition(const OutputShared& s) {
    if (s.paused || !s.haveBlock) return s.heldPosition;
    double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - s.blockCounter) / SDL_GetPerformanceFrequency();
    int64_t heard = s.blockStart - s.bufferFrames + static_cast<int64_t>(elapsed * s.rate);
    // Until the next block arrives the start of the latest one is as far as
    // the device can have got; after the last block, the clip's end.
    heard = std::min(heard, s.fedToTheEnd ? s.frames : s.blockStart);
    return std::max<int64_t>(0, std::min(heard, s.frames));
}

}  // namespace

bool AudioOutput::open(int rate, std::string& error) {
    if (device != 0 && shared.rate == rate) return true;
    close();
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = outputBufferFrames;
    want.callback = fillOutput;
    want.userdata = &shared;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        error = std::string("no audio output device: ") + SDL_GetError();
        return false;
    }
    shared.rate = rate;
    shared.bufferFrames = have.samples > 0 ? have.samples : outputBufferFrames;
    return true;
}

void AudioOutput::close() {
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
}

void AudioOutput::setClip(const AudioClip& clip) {
    SDL_LockAudioDevice(device);
    shared.samples = clip.samples.data();
    shared.frames = clip.frameCount();
    shared.position = 0;
    shared.heldPosition = 0;
    shared.haveBlock = false;
    shared.fedToTheEnd = false;
    SDL_UnlockAudioDevice(device);
    SDL_PauseAudioDevice(device, 0);
}

void AudioOutput::read(PlayerState& state, bool& finished) {
    SDL_LockAudioDevice(device);
    state.position = heardPosition(shared);
    finished = !shared.paused && shared.position >= shared.frames && state.position >= shared.frames;
    SDL_UnlockAudioDevice(device);
}

void AudioOutput::write(const PlayerState& state, int64_t heardBefore) {
    SDL_LockAudioDevice(device);
    if (state.position != heardBefore) {
        shared.position = state.position;
        shared.heldPosition = state.position;
        shared.haveBlock = false;
        shared.fedToTheEnd = false;
    }
    if (state.paused && !shared.paused) shared.heldPosition = heardPosition(shared);
    shared.paused = state.paused;
    SDL_UnlockAudioDevice(device);
}

}  // namespace qx
