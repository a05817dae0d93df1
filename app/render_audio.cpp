/*
 * Decodes a stretch of a stream once and serves it back by frame number. collect() sorts each
 * decoded frame by its position in the source: the margins go to memory, the stretch to a
 * temporary file. read() joins the three again and fills the gaps with silence. Positions are
 * absolute source frames, and a frame is two floats, hence the many `* 2`. collect() has to come
 * first, since read() relies on the bounds and the descriptor it sets.
 */
#include "app/render_audio.h"

#include "app/progress_bar.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qx {

namespace {

constexpr int64_t blockFrames = 8192;
constexpr size_t frameBytes = 2 * sizeof(float);

// write() may take fewer bytes than offered, so the loop goes on from where it stopped; a signal's
// interruption is retried, and a return of 0 counts as failure so that the loop cannot spin.
bool writeAll(int fd, const float* data, int64_t frames) {
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t left = static_cast<size_t>(frames) * frameBytes;
    while (left > 0) {
        ssize_t n = ::write(fd, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// pread() takes its own offset and leaves the descriptor's write position alone. Meeting the end
// of the file early is a failure, and `data` may then be partly filled.
bool readAll(int fd, float* data, int64_t frames, int64_t atFrame) {
    char* bytes = reinterpret_cast<char*>(data);
    size_t left = static_cast<size_t>(frames) * frameBytes;
    off_t offset = static_cast<off_t>(atFrame) * static_cast<off_t>(frameBytes);
    while (left > 0) {
        ssize_t n = pread(fd, bytes, left, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        left -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

// `path` is set once mkstemp() has succeeded, so a failed creation removes nothing. The file goes
// with this object: whoever uses rawPath() must be done before then.
RenderAudio::~RenderAudio() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) unlink(path.c_str());
}

RenderAudio::Outcome RenderAudio::collect(AudioStream& stream, double startSeconds, double seconds, int64_t before,
                                          int64_t after, ProgressBar* progress, std::string& error) {
    rate = stream.sampleRate();
    first = std::llround(startSeconds * rate);
    beforeStart = std::max<int64_t>(0, first - before);
    // Zero seconds also means "to the end". A quarter of INT64_MAX leaves room to add `first` and
    // `after` without overflow.
    const int64_t wanted = seconds > 0.0 ? std::llround(seconds * rate) : INT64_MAX / 4;
    beforeFrames.assign(static_cast<size_t>(first - beforeStart) * 2, 0.0f);
    afterFrames.clear();

    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quavertix-audio-XXXXXX";
    // mkstemp() writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkstemp(name.data());
    if (fd < 0) {
        error = pattern + ": cannot create the temporary audio file: " + strerror(errno);
        return Outcome::failed;
    }
    path = name.data();

    // A stream that cannot seek is decoded from where it stands, and the loop drops what lies
    // before `beforeStart`.
    if (beforeStart > 0 && stream.seekable()) stream.seek(beforeStart);
    std::vector<float> block(static_cast<size_t>(blockFrames) * 2);
    int64_t written = 0;  // frames of the stretch in the file
    const int64_t stop = first + std::min(wanted, INT64_MAX / 4 - first) + after;
    bool reachedEnd = false;
    const int64_t readFrom = stream.position();
    while (stream.position() < stop) {
        const int64_t at = stream.position();
        const int64_t got = stream.read(block.data(), std::min(blockFrames, stop - at));
        if (got <= 0) {
            reachedEnd = true;
            break;
        }
        // Route each part of the block: the margin before, the stretch (to
        // the file), the margin after.
        for (int64_t i = 0; i < got;) {
            // A block may span several parts, so `n` is cut at the next boundary. With first 1000,
            // wanted 5000 and a block of 8192 from frame 0, 1000 frames go to the margin, 5000 to
            // the file and 2192 to the margin after.
            const int64_t f = at + i;
            int64_t n = got - i;
            if (f < beforeStart) {
                n = std::min(n, beforeStart - f);
            } else if (f < first) {
                n = std::min(n, first - f);
                std::copy(block.begin() + i * 2, block.begin() + (i + n) * 2, beforeFrames.begin() + (f - beforeStart) * 2);
            } else if (f < first + wanted) {
                n = std::min(n, first + wanted - f);
                if (!writeAll(fd, block.data() + i * 2, n)) {
                    error = path + ": cannot write the temporary audio: " + strerror(errno);
                    return Outcome::failed;
                }
                written += n;
            } else {
                afterFrames.insert(afterFrames.end(), block.begin() + i * 2, block.begin() + (i + n) * 2);
            }
            i += n;
        }
        if (progress != nullptr) progress->update(static_cast<long>(stream.position() - readFrom));
    }
    if (progress != nullptr) progress->finish();
    // Asked before `reachedEnd` is believed, so that a stream that broke is not taken for a short
    // one.
    if (!stream.problem().empty()) {
        error = stream.problem();
        return Outcome::failed;
    }
    double length = INFINITY;
    if (reachedEnd) {
        sourceEnd = stream.position();
        sourceSeconds = static_cast<double>(sourceEnd) / rate;
        length = sourceSeconds;
        if (startSeconds >= sourceSeconds) return Outcome::pastTheEnd;
    }
    // The source's end cuts the stretch: 5 s asked from 8 s of a 10 s source gives 2 s.
    stretchSeconds = length - startSeconds;
    if (seconds > 0.0 && seconds < stretchSeconds) stretchSeconds = seconds;
    // Rounding can set this a frame apart from `written`: a start at frame 100.5 makes `first`
    // 101, so a source of 200 frames writes 99, while 99.5 rounds to 100 and one silent frame is
    // added.
    count = std::llround(stretchSeconds * rate);

    // The file holds exactly the stretch: frames decoded past its end move
    // to the margin after it; where the source ended first, silence.
    if (written > count) {
        std::vector<float> excess(static_cast<size_t>(written - count) * 2);
        // The excess is read back before the truncation discards it.
        if (!readAll(fd, excess.data(), written - count, count) || ftruncate(fd, static_cast<off_t>(count * frameBytes)) != 0) {
            error = path + ": cannot read back the temporary audio";
            return Outcome::failed;
        }
        afterFrames.insert(afterFrames.begin(), excess.begin(), excess.end());
    } else {
        std::fill(block.begin(), block.end(), 0.0f);
        for (int64_t n = written; n < count;) {
            int64_t chunk = std::min(blockFrames, count - n);
            if (!writeAll(fd, block.data(), chunk)) {
                error = path + ": cannot write the temporary audio: " + strerror(errno);
                return Outcome::failed;
            }
            n += chunk;
        }
    }
    return Outcome::ready;
}

void RenderAudio::read(int64_t from, int64_t frames, float* stereo) const {
    // Cleared first, so the stretches of the request that were not kept need no branch that
    // writes.
    std::fill(stereo, stereo + frames * 2, 0.0f);
    const int64_t afterStart = first + count, afterEnd = afterStart + static_cast<int64_t>(afterFrames.size() / 2);
    for (int64_t i = 0; i < frames;) {
        const int64_t f = from + i;
        int64_t n = frames - i;
        if (f < beforeStart) {
            n = std::min(n, beforeStart - f);
        } else if (f < first) {
            n = std::min(n, first - f);
            std::copy(beforeFrames.begin() + (f - beforeStart) * 2, beforeFrames.begin() + (f - beforeStart + n) * 2,
                      stereo + i * 2);
        } else if (f < afterStart) {
            n = std::min(n, afterStart - f);
            // A failed read may have filled part of the piece; it is cleared whole.
            if (!readAll(fd, stereo + i * 2, n, f - first)) std::fill(stereo + i * 2, stereo + (i + n) * 2, 0.0f);
        } else if (f < afterEnd) {
            n = std::min(n, afterEnd - f);
            std::copy(afterFrames.begin() + (f - afterStart) * 2, afterFrames.begin() + (f - afterStart + n) * 2,
                      stereo + i * 2);
        }
        // Beyond the source's end and outside what was kept: silence.
        if (f + n > sourceEnd) {
            // With `sourceEnd` 1000, a piece of 300 frames from 900 keeps 100 and clears 200.
            // Until an end has been seen `sourceEnd` is INT64_MAX and nothing is cleared.
            const int64_t from0 = std::max(f, sourceEnd);
            std::fill(stereo + (from0 - from) * 2, stereo + (i + n) * 2, 0.0f);
        }
        i += n;
    }
}

}  // namespace qx
