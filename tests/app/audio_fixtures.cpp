/*
 * Builds audio files byte by byte in memory and writes them out, so that tests need no stored
 * recordings. A tone is first computed as interleaved float samples; the WAV formats go straight
 * to the WAV writer, while the compressed ones pass through a temporary float WAV that ffmpeg
 * converts. The long WAV has its own path, which repeats one block instead of holding the whole
 * sound. The tracker module is only returned as bytes, for the caller to store.
 */
#include "audio_fixtures.h"

#include "run_program.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qx {

namespace {

void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// WAV numbers are little-endian whatever the host, so the low half goes first: 0x12345678 becomes
// 78 56 34 12.
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

bool writeWavFile(const std::string& path, const std::vector<float>& samples, int channels, int sampleRate,
                  ToneFormat format) {
    const int bytesPerSample = format == ToneFormat::wav16 ? 2 : format == ToneFormat::wav24 ? 3 : 4;
    std::string data;
    data.reserve(samples.size() * static_cast<size_t>(bytesPerSample));
    for (float s : samples) {
        // Float samples are stored bit for bit, without the clamping and rounding that the integer
        // formats get below.
        if (format == ToneFormat::wavFloat) {
            uint32_t bits;
            memcpy(&bits, &s, 4);
            put32(data, bits);
            continue;
        }
        // The scale is the largest positive value, so both ends fit: in 16 bits, 1 gives 32767, -1
        // gives -32767 and 0.5 (16383.5) rounds to 16384.
        const double scale = format == ToneFormat::wav16 ? 32767.0 : 8388607.0;
        const int32_t v = static_cast<int32_t>(std::lround(std::max(-1.0f, std::min(1.0f, s)) * scale));
        for (int b = 0; b < bytesPerSample; ++b) data.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF));
    }
    std::string head = "RIFF";
    // The RIFF size leaves out its own 8 bytes: the header is 44 bytes long, so 36 of them count,
    // plus the samples.
    put32(head, static_cast<uint32_t>(36 + data.size()));
    head += "WAVEfmt ";
    put32(head, 16);
    // Format tag 3 is IEEE float, 1 is integer PCM.
    put16(head, format == ToneFormat::wavFloat ? 3 : 1);
    put16(head, static_cast<uint32_t>(channels));
    put32(head, static_cast<uint32_t>(sampleRate));
    put32(head, static_cast<uint32_t>(sampleRate * channels * bytesPerSample));
    put16(head, static_cast<uint32_t>(channels * bytesPerSample));
    put16(head, static_cast<uint32_t>(bytesPerSample * 8));
    head += "data";
    put32(head, static_cast<uint32_t>(data.size()));
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(head.data(), 1, head.size(), f) == head.size() && fwrite(data.data(), 1, data.size(), f) == data.size();
    // Closing comes first in the test so that the file is closed even after a failed write; it
    // also flushes the buffer, so a full disk may show only here.
    return fclose(f) == 0 && ok;
}

bool encodeWithFfmpeg(const std::string& from, const std::string& to, const std::vector<std::string>& options) {
    ProgramRun run;
    // -nostdin keeps ffmpeg from reading the test's input, and -y lets it replace an existing file
    // without asking. The caller's options must stand between the input and the output name to
    // apply to the output.
    run.args = {"-v", "error", "-nostdin", "-y", "-i", from};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.args.push_back(to);
    ProgramResult r = runCommand("/usr/bin/ffmpeg", run);
    if (r.exitCode != 0) fprintf(stderr, "ffmpeg could not make %s: %s", to.c_str(), r.err.c_str());
    return r.exitCode == 0;
}

bool writeToneFile(const std::string& path, ToneFormat format, int channels, int sampleRate, double seconds, double hz,
                   double amplitude) {
    long frames = std::lround(seconds * sampleRate);
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (long f = 0; f < frames; ++f) {
        float v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * f / sampleRate));
        for (int c = 0; c < channels; ++c) data[static_cast<size_t>(f) * channels + c] = v;
    }
    if (format == ToneFormat::wav16 || format == ToneFormat::wav24 || format == ToneFormat::wavFloat) {
        return writeWavFile(path, data, channels, sampleRate, format);
    }
    // A float source spares the encoders a first rounding to integers.
    const std::string source = path + ".source.wav";
    if (!writeWavFile(source, data, channels, sampleRate, ToneFormat::wavFloat)) return false;
    std::vector<std::string> options;
    // Each case names its container with -f, so the extension of the path does not matter. The
    // default case is aac, the one format left.
    switch (format) {
    case ToneFormat::flac16: options = {"-c:a", "flac", "-sample_fmt", "s16", "-f", "flac"}; break;
    case ToneFormat::vorbis: options = {"-c:a", "libvorbis", "-f", "ogg"}; break;
    case ToneFormat::opus: options = {"-c:a", "libopus", "-f", "ogg"}; break;
    case ToneFormat::mp3: options = {"-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"}; break;
    default: options = {"-c:a", "aac", "-b:a", "128k", "-f", "ipod"}; break;
    }
    bool ok = encodeWithFfmpeg(source, path, options);
    // The temporary file goes whether or not the encoding worked.
    unlink(source.c_str());
    return ok;
}

std::string tinyTrackerModule() {
    std::string mod(20, '\0');
    mod.replace(0, 4, "tiny");
    // All 31 sample headers must be present, since the fields after them are found by fixed
    // offsets; only the first describes a sample with data.
    for (int sample = 0; sample < 31; ++sample) {
        std::string header(30, '\0');
        if (sample == 0) {
            header[22] = 0, header[23] = 16;  // 16 words long
            header[25] = 64;                  // full volume
            header[28] = 0, header[29] = 16;  // looped whole
        } else {
            // An unused sample still gets the customary loop length of one word.
            header[29] = 1;
        }
        mod += header;
    }
    mod.push_back(1);     // one position
    mod.push_back(127);
    mod += std::string(128, '\0');  // playing pattern 0
    mod += "M.K.";
    std::string pattern(64 * 4 * 4, '\0');
    const int period = 428;  // C-2
    // A row is 4 channels of 4 bytes, so row 4 starts at byte 64; only the first channel is
    // filled.
    for (int row = 0; row < 64; row += 4) {
        char* cell = &pattern[static_cast<size_t>(row) * 16];
        // The 12-bit period is split over two bytes: 428 is 0x1AC, giving 0x01 and 0xAC.
        cell[0] = static_cast<char>((period >> 8) & 0x0F);
        cell[1] = static_cast<char>(period & 0xFF);
        cell[2] = 0x10;  // sample 1, no effect
    }
    mod += pattern;
    // One cycle of the square wave in signed bytes: 32 of them, matching the 16 words in the first
    // header.
    for (int i = 0; i < 32; ++i) mod.push_back(static_cast<char>(i < 16 ? 100 : -100));
    return mod;
}

bool writeLongWav(const std::string& path, double seconds, int sampleRate) {
    const uint64_t frames = static_cast<uint64_t>(seconds * sampleRate);
    // One frame is one byte here, and the sizes in the header have 32 bits; this limit leaves room
    // for the 36 added below.
    if (frames > 0xFFFFFF00u) return false;
    std::string head = "RIFF";
    put32(head, static_cast<uint32_t>(36 + frames));
    head += "WAVEfmt ";
    put32(head, 16);
    put16(head, 1);
    put16(head, 1);
    put32(head, static_cast<uint32_t>(sampleRate));
    put32(head, static_cast<uint32_t>(sampleRate));
    put16(head, 1);
    put16(head, 8);
    head += "data";
    put32(head, static_cast<uint32_t>(frames));
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<unsigned char> block(1 << 20);
    // Unsigned 8-bit samples rest at 128, so the wave swings between 122 and 134, changing every
    // 20 samples: 200 Hz at a rate of 8000.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(128 + ((i / 20) % 2 ? 6 : -6));
    for (uint64_t done = 0; ok && done < frames;) {
        // The last block is cut to the frames that remain, so the data matches the size already
        // written in the header.
        size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), frames - done));
        ok = fwrite(block.data(), 1, n, f) == n;
        done += n;
    }
    return fclose(f) == 0 && ok;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

}  // namespace qx
