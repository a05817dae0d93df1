// Small audio files made on the spot for the tests: WAV written here, the
// other formats encoded from it by the ffmpeg program.
#pragma once

#include <string>
#include <vector>

namespace qx {

enum class ToneFormat { wav16, wav24, wavFloat, flac16, vorbis, opus, mp3, aac };

// Writes `seconds` of a sine (in every channel) in the given format; false
// when the file could not be made here.
bool writeToneFile(const std::string& path, ToneFormat format, int channels, int sampleRate, double seconds, double hz,
                   double amplitude);

// Writes interleaved samples (-1..1) as a WAV file of the given sample
// format (wav16, wav24 or wavFloat).
bool writeWavFile(const std::string& path, const std::vector<float>& samples, int channels, int sampleRate,
                  ToneFormat format);

// Encodes `from` into `to` with the ffmpeg program and the given output
// options (e.g. {"-c:a", "aac", "-b:a", "64k"}).
bool encodeWithFfmpeg(const std::string& from, const std::string& to, const std::vector<std::string>& options);

void writeBytes(const std::string& path, const std::string& bytes);

// A four-channel tracker module (ProTracker "M.K."): one pattern of 64 rows
// playing a square-wave sample every fourth row, about 7.7 seconds.
std::string tinyTrackerModule();

// `seconds` of a quiet 8-bit mono WAV at `sampleRate`, written a block at a
// time (for files far larger than the test should hold in memory).
bool writeLongWav(const std::string& path, double seconds, int sampleRate);

}  // namespace qx
