// The stretch of audio a render covers, decoded once before the first frame
// (read from a stream, so standard input works too) and kept in a temporary
// file of raw stereo float frames: ffmpeg muxes that file into the video, and
// the spectrum of every frame (and any pre-pass over the stretch) reads it
// back. A little audio before and after the stretch is kept in memory for the
// spectrum's window; memory stays small however long the stretch.
#pragma once

#include "app/audio_stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

class ProgressBar;

class RenderAudio {
public:
    RenderAudio() = default;
    ~RenderAudio();
    RenderAudio(const RenderAudio&) = delete;
    RenderAudio& operator=(const RenderAudio&) = delete;

    enum class Outcome { ready, pastTheEnd, failed };

    // Decodes from `startSeconds` for `seconds` (< 0: to the end), with
    // `before` and `after` frames around it for the spectrum's window.
    // pastTheEnd: the stream ends before `startSeconds` (durationSeconds()
    // says where); failed: `error` says why (the stream's problem, or the
    // temporary file's).
    Outcome collect(AudioStream& stream, double startSeconds, double seconds, int64_t before, int64_t after,
                    ProgressBar* progress, std::string& error);

    int sampleRate() const { return rate; }
    // The stretch: frames [firstFrame(), firstFrame() + frameCount()) of the
    // source, silence-padded where the source ends first.
    int64_t firstFrame() const { return first; }
    int64_t frameCount() const { return count; }
    double seconds() const { return stretchSeconds; }
    // The frames kept after the stretch.
    int64_t framesAfter() const { return static_cast<int64_t>(afterFrames.size() / 2); }
    // How long the source is, when collect() read to its end; else -1.
    double durationSeconds() const { return sourceSeconds; }
    // The temporary file holding exactly the stretch (f32le, two channels).
    const std::string& rawPath() const { return path; }

    // Frames [from, from + frames) of the source, as far as they were kept
    // (the stretch and its margins), silence elsewhere.
    void read(int64_t from, int64_t frames, float* stereo) const;

private:
    int rate = 44100;
    int64_t first = 0;
    int64_t count = 0;
    double stretchSeconds = 0.0;
    double sourceSeconds = -1.0;
    int64_t sourceEnd = INT64_MAX;  // frames of the source, once known
    int64_t beforeStart = 0;        // first frame of `beforeFrames`
    std::vector<float> beforeFrames, afterFrames;  // the margins
    std::string path;
    int fd = -1;
};

}  // namespace qx
