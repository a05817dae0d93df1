// Videos through the ffmpeg program. The frames are converted to YUV 4:2:0
// here, on the encoding threads, with the same conversion ffmpeg would apply
// to RGBA input (libswscale, bicubic), so the video is the same as if ffmpeg
// had converted them, and the pipe carries 1.5 bytes a pixel instead of 4.
// The rendered stretch of audio goes to ffmpeg as the render's temporary file
// of raw samples.
#include "app/frame_sink.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace qx {

namespace {

// ffmpeg's muxer for each accepted extension: the one it would pick from the
// name itself (the video goes to a temporary name first).
const char* muxerFor(const std::string& path) {
    size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (extension == ".mp4") return "mp4";
    if (extension == ".m4v") return "ipod";
    if (extension == ".mov") return "mov";
    if (extension == ".mkv") return "matroska";
    return nullptr;
}

class VideoSink : public FrameSink {
public:
    ~VideoSink() override {
        abandon();
        for (SwsContext* c : converters) sws_freeContext(c);
    }
    bool open(const SinkRequest& request, std::string& error);
    bool prepareWorkers(int workers, std::string& error) override;
    bool encode(long frame, const unsigned char* rgba, std::vector<unsigned char>& bytes, int worker,
                std::string& error) override;
    bool write(long frame, const std::vector<unsigned char>& bytes, std::string& error) override;
    bool close(std::string& error) override;
    void abandon() override;

private:
    void removePartialFile();

    std::string target;
    std::string partPath;  // the video until it is complete
    int width = 0, height = 0;
    int pipeFd = -1;
    pid_t child = -1;
    std::vector<SwsContext*> converters;  // one per encoding thread
};

bool VideoSink::open(const SinkRequest& request, std::string& error) {
    const std::string& out = request.path;
    width = request.width;
    height = request.height;
    target = out;
    const char* muxer = muxerFor(out);
    if (muxer == nullptr) {
        error = out + ": the output must be a .mp4, .mkv or .mov file or a directory";
        return false;
    }
    std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        error = "ffmpeg not found on PATH: install it (Debian: apt install ffmpeg) or render PNG frames into a directory";
        return false;
    }
    // An existing video is replaced only by a complete one; one that may not
    // be written stays as it is.
    if (access(out.c_str(), F_OK) == 0 && access(out.c_str(), W_OK) != 0) {
        error = out + ": cannot write: " + strerror(errno);
        return false;
    }
    const size_t slash = out.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    std::string pattern = directory + "." + base + ".partial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int part = mkstemp(name.data());
    if (part < 0) {
        error = out + ": cannot write: " + strerror(errno);
        return false;
    }
    // The finished file gets the permissions a newly created one would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(part, 0666 & ~mask);
    ::close(part);
    partPath = name.data();

    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("cannot start ffmpeg: ") + strerror(errno);
        return false;
    }
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string rate = std::to_string(request.fps);
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-nostdin", "-loglevel", request.verbose ? "info" : "error",
                                     "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-framerate", rate, "-i",
                                     "pipe:0", "-f", "f32le", "-ar", std::to_string(request.audio->sampleRate()), "-ac",
                                     "2", "-i", request.audio->rawPath(), "-map", "0:v", "-map", "1:a", "-c:v", "libx264",
                                     "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                                     "192k"};
    if (strcmp(muxer, "matroska") != 0) {
        args.push_back("-movflags");
        args.push_back("+faststart");
    }
    args.push_back("-f");
    args.push_back(muxer);
    args.push_back(partPath);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // In a process group of its own, so that Ctrl-C reaches only the program,
    // which then stops ffmpeg and removes the unfinished file.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    int rc = posix_spawn(&child, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        child = -1;
        error = ffmpeg + ": cannot start: " + strerror(rc);
        return false;
    }
    pipeFd = fds[1];
    fcntl(pipeFd, F_SETFD, FD_CLOEXEC);
    // A larger pipe takes a frame in fewer steps (the system may refuse).
    fcntl(pipeFd, F_SETPIPE_SZ, 1 << 20);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

bool VideoSink::prepareWorkers(int workers, std::string& error) {
    while (static_cast<int>(converters.size()) < workers) {
        SwsContext* c = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                       nullptr, nullptr, nullptr);
        if (c == nullptr) {
            error = "cannot set up the conversion of the frames to YUV";
            return false;
        }
        converters.push_back(c);
    }
    return true;
}

bool VideoSink::encode(long, const unsigned char* rgba, std::vector<unsigned char>& bytes, int worker, std::string&) {
    const size_t luma = static_cast<size_t>(width) * height, chroma = luma / 4;
    bytes.resize(luma + 2 * chroma);
    uint8_t* planes[3] = {bytes.data(), bytes.data() + luma, bytes.data() + luma + chroma};
    int strides[3] = {width, width / 2, width / 2};
    const uint8_t* source[1] = {rgba};
    int sourceStride[1] = {width * 4};
    sws_scale(converters[static_cast<size_t>(worker)], source, sourceStride, 0, height, planes, strides);
    return true;
}

bool VideoSink::write(long, const std::vector<unsigned char>& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(pipeFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "ffmpeg stopped taking frames (see its message above)";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool VideoSink::close(std::string& error) {
    bool ok = true;
    if (pipeFd >= 0) {
        ::close(pipeFd);
        pipeFd = -1;
    }
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        child = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = target + ": ffmpeg failed to write the video";
            ok = false;
        }
    }
    if (ok && !partPath.empty()) {
        if (rename(partPath.c_str(), target.c_str()) != 0) {
            error = target + ": cannot write: " + strerror(errno);
            ok = false;
        } else {
            partPath.clear();
        }
    }
    removePartialFile();
    return ok;
}

void VideoSink::abandon() {
    // The output is thrown away: ffmpeg goes at once, before it sees the end
    // of its input and starts finishing (and complaining about) the file.
    if (child > 0) kill(child, SIGKILL);
    if (pipeFd >= 0) {
        ::close(pipeFd);
        pipeFd = -1;
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        child = -1;
    }
    removePartialFile();
}

void VideoSink::removePartialFile() {
    if (!partPath.empty()) {
        unlink(partPath.c_str());
        partPath.clear();
    }
}

}  // namespace

std::string findOnPath(const char* program) {
    const char* path = getenv("PATH");
    if (path == nullptr) return std::string();
    std::string all(path);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

std::unique_ptr<FrameSink> openVideoSink(const SinkRequest& request, std::string& error) {
    std::unique_ptr<VideoSink> sink(new VideoSink);
    if (!sink->open(request, error)) return nullptr;
    return sink;
}

}  // namespace qx
