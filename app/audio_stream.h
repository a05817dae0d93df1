// Audio as a stream of stereo float frames at the source's sample rate,
// whatever the source's channel count: read a block at a time, seek where the
// source allows it. Files and standard input are decoded with FFmpeg's
// libraries (every format they read: WAV, FLAC, MP3, Ogg, Opus, AAC/.m4a,
// tracker modules, the sound of video files...); the demo track and other
// clips in memory are streams too.
#pragma once

#include "app/audio_clip.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qx {

// The tags of a track, empty where the file has none.
struct AudioTags {
    std::string artist;
    std::string title;
};

class AudioStream {
public:
    virtual ~AudioStream() = default;

    virtual int sampleRate() const = 0;
    // Frames in the whole stream; -1 while unknown (a stream on standard
    // input, a format without a length). Once read to the end the count is
    // what was read.
    virtual int64_t frameCount() const = 0;
    // The next frame that read() returns.
    virtual int64_t position() const = 0;
    // Reads up to `frames` interleaved stereo frames into `stereo`; returns
    // how many, 0 at the end. A failure ends the stream early and leaves a
    // description in problem().
    virtual int64_t read(float* stereo, int64_t frames) = 0;
    // Whether seek() can go back (a file can; a pipe cannot).
    virtual bool seekable() const = 0;
    // Goes to `frame` (clamped to the stream); false when the source cannot.
    virtual bool seek(int64_t frame) = 0;
    // From another thread: a read() waiting for its source (a pipe with
    // nothing in it yet, as from a live stream) returns soon, and the stream
    // ends there.
    virtual void interrupt() {}
    // Empty, or what went wrong ("truncated (...)", "corrupt audio file (...)").
    virtual const std::string& problem() const = 0;
    virtual AudioTags tags() const { return AudioTags(); }
};

// Opens a file, or standard input for "-", and reads far enough to know the
// format. On failure returns null with a short description of the problem
// ("no such file", "is a directory", "empty file", "cannot read: ...",
// "truncated ...", "corrupt ...", "unsupported format ...") in `problem`.
// The decoder's own messages reach standard error only when `verbose`.
std::unique_ptr<AudioStream> openAudioStream(const std::string& path, std::string& problem, bool verbose);

// The same for bytes in memory (which must outlive the stream).
std::unique_ptr<AudioStream> openAudioMemory(const unsigned char* data, size_t size, std::string& problem, bool verbose);

// A clip in memory as a stream (the clip must outlive it).
std::unique_ptr<AudioStream> clipStream(const AudioClip& clip);

// What a user calls the source in messages: the path, or "standard input".
std::string audioSourceName(const std::string& path);

}  // namespace qx
