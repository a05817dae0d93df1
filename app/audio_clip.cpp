#include "app/audio_clip.h"

#include "app/stderr_silencer.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qx {

namespace {

// libsndfile accepts a WAV whose data chunk runs past the end of the file and
// only notes it in its log ("data : 352800 (should be 99922)").
bool logShowsShortData(SNDFILE* file) {
    char log[8192];
    log[0] = '\0';
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    for (const char* line = log; line != nullptr && *line != '\0';) {
        unsigned long declared = 0, actual = 0;
        if ((sscanf(line, "data : %lu (should be %lu)", &declared, &actual) == 2 ||
             sscanf(line, "SSND : %lu (should be %lu)", &declared, &actual) == 2) &&
            declared > actual && declared != 0xFFFFFFFFul) {
            return true;
        }
        line = strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return false;
}

bool startsWithKnownSignature(const std::string& path) {
    unsigned char head[12] = {};
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    if (n >= 4 && (memcmp(head, "RIFF", 4) == 0 || memcmp(head, "RF64", 4) == 0 || memcmp(head, "fLaC", 4) == 0 ||
                   memcmp(head, "OggS", 4) == 0 || memcmp(head, "FORM", 4) == 0 || memcmp(head, ".snd", 4) == 0 ||
                   memcmp(head, "caff", 4) == 0 || memcmp(head, "ID3", 3) == 0)) {
        return true;
    }
    return n >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;  // an MPEG audio frame
}

}  // namespace

void foldToStereo(const float* in, int64_t frames, int channels, std::vector<float>& out) {
    out.assign(static_cast<size_t>(frames) * 2, 0.0f);
    if (channels <= 0) return;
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
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        problem = errno == ENOENT ? "no such file" : strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        problem = "is a directory, not an audio file";
        return false;
    }
    int probe = open(path.c_str(), O_RDONLY);
    if (probe < 0) {
        problem = std::string("cannot read: ") + strerror(errno);
        return false;
    }
    close(probe);
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        problem = "empty file";
        return false;
    }

    StderrSilencer silencer(!verbose);
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        int code = sf_error(nullptr);
        // libsndfile reports a file it cannot make sense of in several ways;
        // what the file starts with tells a damaged audio file from another
        // kind of file.
        if (!startsWithKnownSignature(path)) {
            problem = "unsupported format (not an audio file libsndfile can read)";
        } else if (code == SF_ERR_UNSUPPORTED_ENCODING) {
            problem = "unsupported encoding";
        } else if (code == SF_ERR_UNRECOGNISED_FORMAT) {
            problem = "corrupt audio file (damaged header)";
        } else {
            problem = std::string("corrupt audio file (") + sf_strerror(nullptr) + ")";
        }
        return false;
    }
    if (info.channels <= 0 || info.samplerate < 1000 || info.samplerate > 768000) {
        sf_close(file);
        problem = "unsupported format (channel count or sample rate out of range)";
        return false;
    }
    bool shortData = logShowsShortData(file);
    const bool countKnown = info.frames > 0 && info.frames < (int64_t(1) << 40);

    std::vector<float> decoded;
    // A damaged header may declare any length: reserve no more than the file
    // could hold even at a generous compression ratio.
    if (countKnown) {
        const int64_t plausible = static_cast<int64_t>(st.st_size) * 16 / (static_cast<int64_t>(info.channels) * 4) + 65536;
        decoded.reserve(static_cast<size_t>(std::min<int64_t>(info.frames, plausible)) * info.channels);
    }
    const int chunkFrames = 8192;
    std::vector<float> chunk(static_cast<size_t>(chunkFrames) * info.channels);
    int64_t total = 0;
    for (;;) {
        sf_count_t got = sf_readf_float(file, chunk.data(), chunkFrames);
        if (got <= 0) break;
        decoded.insert(decoded.end(), chunk.begin(), chunk.begin() + got * info.channels);
        total += got;
    }
    int readError = sf_error(file);
    std::string readErrorText = sf_strerror(file);
    sf_close(file);

    if (readError != SF_ERR_NO_ERROR && total == 0) {
        problem = "corrupt audio file (" + readErrorText + ")";
        return false;
    }
    // Compressed formats declare their length up front; decoding less than
    // that (beyond a frame of slack) means the file was cut short.
    if (shortData || (countKnown && total + 2048 < info.frames)) {
        char text[160];
        snprintf(text, sizeof text, "truncated (%.1f of %.1f seconds present)", static_cast<double>(total) / info.samplerate,
                 static_cast<double>(shortData ? total : info.frames) / info.samplerate);
        problem = shortData ? "truncated (the data chunk runs past the end of the file)" : text;
        return false;
    }
    if (total == 0) {
        problem = "no audio in the file (0 samples)";
        return false;
    }
    clip.sampleRate = info.samplerate;
    foldToStereo(decoded.data(), total, info.channels, clip.samples);
    return true;
}

}  // namespace qx
