#include "app/video_sink.h"

#include <png.h>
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
#include <vector>

extern char** environ;

namespace qx {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectories(const std::string& path, std::string& error) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || isDirectory(partial)) continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            error = path + ": cannot create the directory: " + strerror(errno);
            return false;
        }
    }
    return true;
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

bool writePng(const std::string& path, const unsigned char* rgba, int width, int height, std::string& error) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": cannot write: " + strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        error = path + ": writing the PNG failed";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (fclose(file) != 0) {
        error = path + ": writing the PNG failed: " + strerror(errno);
        return false;
    }
    return true;
}

VideoSink::~VideoSink() { abandon(); }

bool VideoSink::open(const std::string& out, int w, int h, int fps, const RenderAudio& audio, bool verbose,
                     std::string& error) {
    width = w;
    height = h;
    target = out;
    frameNumber = 0;
    if (isDirectory(out) || out.back() == '/') {
        pngDirectory = true;
        if (!makeDirectories(out, error)) return false;
        if (access(out.c_str(), W_OK) != 0) {
            error = out + ": cannot write into the directory: " + strerror(errno);
            return false;
        }
        return true;
    }
    size_t dot = out.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : out.substr(dot);
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (extension != ".mp4" && extension != ".mkv" && extension != ".mov" && extension != ".m4v") {
        error = out + ": the output must be a .mp4, .mkv or .mov file or a directory";
        return false;
    }
    std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        error = "ffmpeg not found on PATH: install it (Debian: apt install ffmpeg) or render PNG frames into a directory";
        return false;
    }
    int probe = ::open(out.c_str(), O_WRONLY | O_CREAT, 0644);
    if (probe < 0) {
        error = out + ": cannot write: " + strerror(errno);
        return false;
    }
    ::close(probe);
    createdTarget = true;

    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("cannot start ffmpeg: ") + strerror(errno);
        return false;
    }
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string rate = std::to_string(fps);
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-nostdin", "-loglevel", verbose ? "info" : "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size, "-framerate", rate, "-i", "pipe:0",
                                     "-f", "f32le", "-ar", std::to_string(audio.sampleRate()), "-ac", "2", "-i",
                                     audio.rawPath(), "-map", "0:v", "-map", "1:a",
                                     // H.264 in 4:2:0 needs even sizes.
                                     "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset", "veryfast",
                                     "-crf", "18", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k"};
    if (extension != ".mkv") {
        args.push_back("-movflags");
        args.push_back("+faststart");
    }
    args.push_back(out);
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
    signal(SIGPIPE, SIG_IGN);
    return true;
}

bool VideoSink::writeFrame(const unsigned char* rgba, std::string& error) {
    ++frameNumber;
    if (pngDirectory) {
        char name[32];
        snprintf(name, sizeof name, "frame-%06ld.png", frameNumber);
        std::string dir = target.back() == '/' ? target : target + "/";
        return writePng(dir + name, rgba, width, height, error);
    }
    size_t total = static_cast<size_t>(width) * height * 4, done = 0;
    while (done < total) {
        ssize_t n = ::write(pipeFd, rgba + done, total - done);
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
    if (pngDirectory) return true;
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
        createdTarget = false;  // finished, or ffmpeg's to explain
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = target + ": ffmpeg failed to write the video";
            ok = false;
        }
    }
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
    if (createdTarget) {
        unlink(target.c_str());
        createdTarget = false;
    }
}

}  // namespace qx
