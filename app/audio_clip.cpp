/*
 * Folds multichannel audio into stereo, and loads a whole file by pulling blocks from an
 * AudioStream until it delivers no more. The stream's blocks are stereo already, so
 * loadAudioFile() just joins them.
 */
#include "app/audio_clip.h"

#include "app/audio_stream.h"

#include <memory>

namespace qx {

void foldToStereo(const float* in, int64_t frames, int channels, std::vector<float>& out) {
    out.assign(static_cast<size_t>(frames) * 2, 0.0f);
    if (channels <= 0) return;
    // An odd count gives the left side one more: 5 channels make 3 left and 2 right. Dividing by
    // these counts averages each side, so many channels do not add up to a louder sound.
    int leftCount = (channels + 1) / 2;
    int rightCount = channels / 2;
    for (int64_t f = 0; f < frames; ++f) {
        const float* frame = in + f * channels;
        float left = 0.0f, right = 0.0f;
        if (channels == 1) {
            left = right = frame[0];
        } else {
            for (int c = 0; c < channels; c += 2) left += frame[c];
            for (int c = 1; c < channels; c += 2) right += frame[c];
            left /= static_cast<float>(leftCount);
            right /= static_cast<float>(rightCount);
        }
        out[static_cast<size_t>(f) * 2] = left;
        out[static_cast<size_t>(f) * 2 + 1] = right;
    }
}

bool loadAudioFile(const std::string& path, AudioClip& clip, std::string& problem, bool verbose) {
    clip = AudioClip();
    std::unique_ptr<AudioStream> stream = openAudioStream(path, problem, verbose);
    if (!stream) return false;
    std::vector<float> samples;
    std::vector<float> block(8192 * 2);
    for (;;) {
        int64_t got = stream->read(block.data(), 8192);
        if (got <= 0) break;
        samples.insert(samples.end(), block.begin(), block.begin() + got * 2);
    }
    // Reading stops the same way at a good end and at damage; problem() tells them apart.
    if (!stream->problem().empty()) {
        problem = stream->problem();
        return false;
    }
    clip.sampleRate = stream->sampleRate();
    clip.samples = std::move(samples);
    return true;
}

}  // namespace qx
