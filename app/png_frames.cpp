// Numbered PNG frames in a directory, compressed on the encoding threads,
// each thread writing whole files of its own.
#include "app/frame_sink.h"

#include <dirent.h>
#include <fnmatch.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qx {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates one prefix after another: "/a/b" tries "/a", then "/a/b". Searching from pos + 1 skips a
// leading slash, and the last round, where find() gives npos, takes the whole path.
bool makeDirectories(const std::string& path, std::string& error) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || isDirectory(partial)) continue;
        // EEXIST is let through because the directory may have appeared since the check. If a
        // plain file has that name, a later step fails instead.
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            error = path + ": cannot create the directory: " + strerror(errno);
            return false;
        }
    }
    return true;
}

// An earlier render's frames are never mixed with this one's: a directory
// that holds anything is refused, unless `overwrite`, which removes the old
// frames (and only those) first.
bool clearDirectory(const std::string& dir, bool overwrite, std::string& error) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        error = dir + ": cannot read the directory: " + strerror(errno);
        return false;
    }
    // Names are collected first and removed after the listing is closed, so the directory does not
    // change while it is read and a refusal can give the counts with nothing deleted.
    std::vector<std::string> frames;
    long others = 0;
    while (dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        // The pattern is wider than what pngFrameName() produces: frame-title.png matches too and
        // goes with the old frames.
        if (fnmatch("frame-*.png", entry->d_name, 0) == 0) {
            frames.push_back(entry->d_name);
        } else {
            ++others;
        }
    }
    closedir(listing);
    if (frames.empty() && others == 0) return true;
    if (!overwrite) {
        error = dir + ": the directory is not empty (" + std::to_string(frames.size()) + " frame-*.png, " +
                std::to_string(others) + " other); give --overwrite to replace its frames, or choose another";
        return false;
    }
    const std::string prefix = dir.back() == '/' ? dir : dir + "/";
    for (const std::string& name : frames) {
        if (unlink((prefix + name).c_str()) != 0 && errno != ENOENT) {
            error = prefix + name + ": cannot remove the old frame: " + strerror(errno);
            return false;
        }
    }
    return true;
}

// All the work happens in encode(), which writes one complete file named after the frame number.
// Frames can therefore finish in any order, and the threads share only members that do not change
// after construction. The output vector stays untouched, which leaves write() nothing to do, and
// abandon() keeps the files written so far.
class PngSink : public FrameSink {
public:
    explicit PngSink(const SinkRequest& r) : request(r), prefix(r.path.back() == '/' ? r.path : r.path + "/") {}
    bool prepareWorkers(int, std::string&) override { return true; }
    bool encode(long frame, const unsigned char* rgba, std::vector<unsigned char>&, int, std::string& error) override {
        return writePng(prefix + pngFrameName(frame), rgba, request.width, request.height, error);
    }
    bool write(long, const std::vector<unsigned char>&, std::string&) override { return true; }
    bool close(std::string&) override { return true; }
    void abandon() override {}

private:
    SinkRequest request;
    std::string prefix;
};

}  // namespace

// Six padded digits keep the names in frame order when sorted as text: 42 gives frame-000042.png.
// From frame 1000000 on the names are longer and that order ends. A change of pattern here must be
// matched in clearDirectory().
std::string pngFrameName(long n) {
    char name[40];
    snprintf(name, sizeof name, "frame-%06ld.png", n);
    return name;
}

// A trailing slash asks for frames even if the directory does not exist yet; without one, only an
// existing directory does, and other paths go to the video sink.
bool writesPngFrames(const std::string& path) { return !path.empty() && (path.back() == '/' || isDirectory(path)); }

std::unique_ptr<FrameSink> openPngSink(const SinkRequest& request, std::string& error) {
    const std::string& out = request.path;
    if (!makeDirectories(out, error)) return nullptr;
    if (access(out.c_str(), W_OK) != 0) {
        error = out + ": cannot write into the directory: " + strerror(errno);
        return nullptr;
    }
    // Comes last because it may delete files: a directory that cannot be created or written to is
    // reported while the old frames are still there.
    if (!clearDirectory(out, request.overwrite, error)) return nullptr;
    return std::unique_ptr<FrameSink>(new PngSink(request));
}

std::unique_ptr<FrameSink> openFrameSink(const SinkRequest& request, std::string& error) {
    return writesPngFrames(request.path) ? openPngSink(request, error) : openVideoSink(request, error);
}

bool writePng(const std::string& path, const unsigned char* rgba, int width, int height, std::string& error) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": cannot write: " + strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in the calls below ends
    // in this one clean-up. The null tests must come first, since png_jmpbuf needs a valid png.
    // The partly written file stays on disk.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        error = path + ": writing the PNG failed";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // zlib's level 3 is one of its fast ones; most of the time went into
    // libpng trying every filter on every row, so each row is filtered
    // against the row above (about 3 times faster, files 0.5 % larger).
    png_set_compression_level(png, 3);
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_write_info(png, info);
    // Rows are packed, four bytes per pixel. The cast comes first so that the whole offset is
    // computed in size_t and cannot overflow an int on large images.
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose() flushes the last buffered bytes, so a full disk may show up only here.
    if (fclose(file) != 0) {
        error = path + ": writing the PNG failed: " + strerror(errno);
        return false;
    }
    return true;
}

}  // namespace qx
