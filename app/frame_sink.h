// Where rendered frames go: a video file made by the ffmpeg program (H.264
// video, AAC audio, muxed into one file) or a directory of numbered PNG
// files. Either way the user's files stay as they were until the render is
// complete: a video is written to a temporary file beside the target and
// renamed over it only at the end, and a directory that already holds files
// is refused unless the caller allows its old frames to be replaced.
#pragma once

#include "app/render_audio.h"

#include <memory>
#include <string>
#include <vector>

namespace qx {

struct SinkRequest {
    std::string path;  // a directory (existing, or ending in '/') for PNGs, else a video file
    int width = 0, height = 0, fps = 60;
    const RenderAudio* audio = nullptr;  // its stretch goes into a video
    bool overwrite = false;  // a directory's old frame-*.png may be removed
    bool verbose = false;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Per-thread state for `workers` encoding threads. False with `error`.
    virtual bool prepareWorkers(int workers, std::string& error) = 0;
    // Makes the output's bytes of one frame (RGBA, top row first); called on
    // several threads at once, each with its own `worker`.
    virtual bool encode(long frame, const unsigned char* rgba, std::vector<unsigned char>& bytes, int worker,
                        std::string& error) = 0;
    // Hands one frame's bytes on; called on one thread, frames in order.
    virtual bool write(long frame, const std::vector<unsigned char>& bytes, std::string& error) = 0;
    // Completes the output; false with `error` when that failed.
    virtual bool close(std::string& error) = 0;
    // Stops without completing: a video's target stays as it was before.
    virtual void abandon() = 0;
};

// True when `path` names a directory of PNG frames rather than a video.
bool writesPngFrames(const std::string& path);

// The sink for `request.path`; null with a one-line `error`.
std::unique_ptr<FrameSink> openFrameSink(const SinkRequest& request, std::string& error);
std::unique_ptr<FrameSink> openVideoSink(const SinkRequest& request, std::string& error);
std::unique_ptr<FrameSink> openPngSink(const SinkRequest& request, std::string& error);

// The name of frame `n` (counted from 0) in a directory of PNG frames.
std::string pngFrameName(long n);

// Finds a program on PATH; empty when there is none.
std::string findOnPath(const char* program);

// The PNG writer on its own, for the frames and for tools.
bool writePng(const std::string& path, const unsigned char* rgba, int width, int height, std::string& error);

}  // namespace qx
