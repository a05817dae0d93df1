// Where rendered frames go: the ffmpeg program (H.264 video, AAC audio from
// the rendered stretch's temporary raw audio, muxed into one file) or a
// directory of numbered PNG files.
#pragma once

#include "app/render_audio.h"

#include <string>
#include <sys/types.h>

namespace qx {

// Finds a program on PATH; empty when there is none.
std::string findOnPath(const char* program);

class VideoSink {
public:
    VideoSink() = default;
    ~VideoSink();
    VideoSink(const VideoSink&) = delete;
    VideoSink& operator=(const VideoSink&) = delete;

    // A directory (existing, or a name ending in '/') receives PNGs; any other
    // name becomes a video file, with the stretch of `audio` muxed in. False
    // with a one-line `error`.
    bool open(const std::string& out, int width, int height, int fps, const RenderAudio& audio, bool verbose,
              std::string& error);
    bool writesPngs() const { return pngDirectory; }
    // RGBA, top row first.
    bool writeFrame(const unsigned char* rgba, std::string& error);
    // Finishes the file; false when ffmpeg failed.
    bool close(std::string& error);
    // Stops without finishing (the output is removed).
    void abandon();

private:
    bool pngDirectory = false;
    std::string target;
    int width = 0, height = 0;
    long frameNumber = 0;
    int pipeFd = -1;
    pid_t child = -1;
    bool createdTarget = false;  // removed again unless the video is finished
};

// The PNG writer on its own, for the frames and for tools.
bool writePng(const std::string& path, const unsigned char* rgba, int width, int height, std::string& error);

}  // namespace qx
