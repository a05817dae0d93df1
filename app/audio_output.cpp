/*
 * Plays a decoded stream through an SDL device and works out which frame is audible at a given
 * moment. feedBlock() decodes into a ring and fillOutput() copies from it on SDL's audio thread,
 * with OutputShared between them under the device lock. A seekable stream is decoded by the
 * caller's feed(), one that cannot seek by a thread that stopFeeder() joins before the stream or
 * the device changes. Frame numbers count from the stream's start, and a frame's slot is its
 * number modulo ringFrames.
 */
#include "app/audio_output.h"

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

// Decoded ahead of the device, and kept behind what is heard.
constexpr double aheadSeconds = 2.0;
constexpr double ringSeconds = 8.0;
constexpr int64_t feedFrames = 4096;

// A slot is reused once ringFrames newer frames have arrived, so a frame number is checked here
// before its slot is read.
bool inRing(const OutputShared& s, int64_t f) { return f >= s.ringStart && f < s.available && f < s.frames; }

void SDLCALL fillOutput(void* user, Uint8* stream, int bytes) {
    OutputShared& s = *static_cast<OutputShared*>(user);
    float* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    if (s.paused || s.ring == nullptr) {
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
    // With position 9500, 1024 frames and an end at 10000 this turns true, and heardPosition() may
    // then run on to 10000 rather than stop at the block's start.
    s.fedToTheEnd = s.position + frames >= s.frames;
    for (int i = 0; i < frames; ++i) {
        int64_t f = s.position + i;
        bool inside = inRing(s, f);
        const float* from = s.ring + (f % (s.ringFrames > 0 ? s.ringFrames : 1)) * 2;
        out[i * 2] = inside ? from[0] : 0.0f;
        out[i * 2 + 1] = inside ? from[1] : 0.0f;
    }
    // What is not decoded yet waits rather than being skipped.
    s.position = std::min(std::min(s.frames, s.available), s.position + frames);
}

// The frame being heard: the device plays the block before the one it was
// handed last, so what is audible runs one buffer behind the block's start.
int64_t heardPosition(const OutputShared& s) {
    if (s.paused || !s.haveBlock) return s.heldPosition;
    double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - s.blockCounter) / SDL_GetPerformanceFrequency();
    // For a block that starts at 5000 with a 1024-frame buffer at 44100 Hz, 10 ms later gives 5000
    // - 1024 + 441 = 4417.
    int64_t heard = s.blockStart - s.bufferFrames + static_cast<int64_t>(elapsed * s.rate);
    // Until the next block arrives the start of the latest one is as far as
    // the device can have got; after the last block, the stream's end.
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
    // The feeder locks this device, so it is joined before the device closes.
    stopFeeder();
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
}

void AudioOutput::setStream(AudioStream& from) {
    stopFeeder();
    SDL_LockAudioDevice(device);
    stream = &from;
    // At 44100 Hz this is 352800 frames; with about 2 seconds decoded ahead, some 6 seconds
    // already played stay for recent().
    shared.ringFrames = static_cast<int64_t>(ringSeconds * from.sampleRate());
    // This may move the memory the callback reads from, so it happens under the lock.
    ring.assign(static_cast<size_t>(shared.ringFrames) * 2, 0.0f);
    shared.ring = ring.data();
    shared.ringStart = shared.available = shared.position = shared.heldPosition = from.position();
    shared.frames = INT64_MAX;
    shared.haveBlock = false;
    shared.fedToTheEnd = false;
    SDL_UnlockAudioDevice(device);
    if (from.seekable()) {
        feed();
    } else {
        feeder = std::thread([this] {
            while (!stopFeeding) {
                // False means either far enough ahead or at the end; the sleep keeps the thread
                // from spinning in both cases.
                if (!feedBlock()) SDL_Delay(5);
            }
        });
    }
    SDL_PauseAudioDevice(device, 0);
}

void AudioOutput::feed() {
    // The stream has one reader at a time: while the thread runs, calls from the frame loop do
    // nothing.
    if (feeder.joinable()) return;
    while (feedBlock()) {
    }
}

bool AudioOutput::feedBlock() {
    if (stream == nullptr) return false;
    block.resize(static_cast<size_t>(feedFrames) * 2);
    const int64_t ahead = static_cast<int64_t>(aheadSeconds * stream->sampleRate());
    SDL_LockAudioDevice(device);
    // Once the end is known nothing more is decoded until setStream() or a seek in write() sets
    // `frames` back to INT64_MAX.
    const bool enough = shared.frames != INT64_MAX || shared.available - shared.position >= ahead;
    const int64_t at = shared.available;
    SDL_UnlockAudioDevice(device);
    if (enough) return false;
    // Decoding happens outside the lock, because a pipe can keep it waiting and the callback would
    // wait with it.
    const int64_t got = stream->read(block.data(), feedFrames);
    SDL_LockAudioDevice(device);
    for (int64_t i = 0; i < got; ++i) {
        float* to = shared.ring + ((at + i) % shared.ringFrames) * 2;
        to[0] = block[static_cast<size_t>(i) * 2];
        to[1] = block[static_cast<size_t>(i) * 2 + 1];
    }
    shared.available = at + got;
    // With 352800 slots and 360448 frames decoded, the oldest frame left is 7648.
    shared.ringStart = std::max(shared.ringStart, shared.available - shared.ringFrames);
    if (got <= 0) shared.frames = shared.available;
    SDL_UnlockAudioDevice(device);
    return got > 0;
}

void AudioOutput::stopFeeder() {
    if (!feeder.joinable()) return;
    stopFeeding = true;
    // Ends a wait on a pipe, so that join() does not hang until more audio arrives.
    if (stream != nullptr) stream->interrupt();
    feeder.join();
    stopFeeding = false;
}

void AudioOutput::read(PlayerState& state, bool& finished) {
    SDL_LockAudioDevice(device);
    state.position = heardPosition(shared);
    if (shared.frames != INT64_MAX) state.length = shared.frames;
    finished = !shared.paused && shared.position >= shared.frames && state.position >= shared.frames;
    SDL_UnlockAudioDevice(device);
}

void AudioOutput::write(const PlayerState& state, int64_t heardBefore) {
    if (state.position != heardBefore && stream != nullptr && stream->seekable() && stream->seek(state.position)) {
        // The position is asked for again because a seek past a known end stops at that end.
        const int64_t at = stream->position();
        SDL_LockAudioDevice(device);
        shared.ringStart = shared.available = shared.position = shared.heldPosition = at;
        shared.frames = INT64_MAX;
        shared.haveBlock = false;
        shared.fedToTheEnd = false;
        SDL_UnlockAudioDevice(device);
        feed();
    }
    SDL_LockAudioDevice(device);
    // This comes before the flag changes, since heardPosition() just returns heldPosition once
    // paused is set.
    if (state.paused && !shared.paused) shared.heldPosition = heardPosition(shared);
    shared.paused = state.paused;
    SDL_UnlockAudioDevice(device);
}

void AudioOutput::recent(int64_t end, int64_t count, float* stereo) {
    SDL_LockAudioDevice(device);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t f = end - count + i;
        const bool inside = shared.ring != nullptr && inRing(shared, f);
        const float* from = inside ? shared.ring + (f % shared.ringFrames) * 2 : nullptr;
        stereo[i * 2] = inside ? from[0] : 0.0f;
        stereo[i * 2 + 1] = inside ? from[1] : 0.0f;
    }
    SDL_UnlockAudioDevice(device);
}

}  // namespace qx
