// Real recordings with known beats for the sync benchmark: song folders, each
// with the mix's stems (song.ogg and, where there, guitar.ogg, rhythm.ogg,
// drums.ogg...) and a hand-made chart (notes.mid) whose tempo map gives the
// beats, tick 0 at the audio's start. Debian's fretsonfire-songs-muldjord and
// fretsonfire-songs-sectoid packages install such folders.
#pragma once

#include "app/audio_clip.h"
#include "app/rhythm_tracks.h"

#include <string>
#include <vector>

namespace qx {

// Where the Debian packages put their songs.
extern const char* const realRecordingsRoot;

struct RealRecording {
    std::string name;    // "real-" and the folder's name in lower case, blanks as '-'
    std::string folder;
    std::vector<std::string> stems;  // the .ogg files of the folder, song.ogg first
    std::string chart;   // notes.mid
};

// The names of a comma-separated list ("a,b"), empty ones left out.
std::vector<std::string> splitList(const std::string& list);

// The tracks a tool's --tracks names: "synthetic" stands for the rhythm
// tracks, "real" for the recordings, any other name for itself.
std::vector<std::string> trackNames(const std::vector<std::string>& names, const std::vector<RealRecording>& recordings);

// The song folders two levels under `root` (root/PACKAGE/SONG/) with a
// song.ogg and a notes.mid, by name. Empty when there are none.
std::vector<RealRecording> findRealRecordings(const std::string& root);

// Decodes and mixes the stems (scaled down where the sum would clip), the
// beats from the chart's tempo map up to the end of the audio; `seconds` > 0
// keeps only the first `seconds`. False with `error` set when a file cannot
// be read.
bool loadRealRecording(const RealRecording& recording, RhythmTrack& out, std::string& error, double seconds = 0.0);

// How the audio's onsets fall against a beat grid: the onset strength (the
// rise of the log spectrum) averaged at each offset from the beats.
struct GridCheck {
    double peakOffsetMs = 0.0;       // where the folded onset strength peaks
    double peakOverMean = 0.0;       // its height against the mean over the beat
    double beatOverOffBeat = 0.0;    // at the peak against half a beat later
    std::vector<double> quarterOffsetsMs;  // the peak's offset in each quarter of the beats
    double lowPeakOffsetMs = 0.0;    // where the onsets under 150 Hz (kick drums, bass) peak
};
GridCheck checkBeatGrid(const AudioClip& clip, const std::vector<double>& beats);

}  // namespace qx
