#include "audio_fixtures.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qx {

bool writeToneFile(const std::string& path, int format, int channels, int sampleRate, double seconds, double hz,
                   double amplitude) {
    SF_INFO info;
    memset(&info, 0, sizeof info);
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    long frames = std::lround(seconds * sampleRate);
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (long f = 0; f < frames; ++f) {
        float v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * f / sampleRate));
        for (int c = 0; c < channels; ++c) data[static_cast<size_t>(f) * channels + c] = v;
    }
    bool ok = sf_writef_float(file, data.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

}  // namespace qx
