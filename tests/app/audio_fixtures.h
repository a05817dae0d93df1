// Small audio files made on the spot for the tests, through libsndfile.
#pragma once

#include <string>

namespace qx {

// Writes `seconds` of a sine (in every channel) in the given libsndfile
// format; false when the format cannot be written here.
bool writeToneFile(const std::string& path, int format, int channels, int sampleRate, double seconds, double hz,
                   double amplitude);

void writeBytes(const std::string& path, const std::string& bytes);

}  // namespace qx
