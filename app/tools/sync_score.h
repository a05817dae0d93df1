// How well a dance lands on the music's beats, from a --trace file: the Beat
// Align Score, its chance level, the beat clock's tempo against the music's
// and the largest per-frame joint move.
#pragma once

#include <string>
#include <vector>

namespace qx {

struct DanceTrace {
    std::vector<double> seconds;        // per frame
    std::vector<double> beatPosition;   // the plug-in's beat clock
    std::vector<float> joints;          // per frame 25 x 3
};

// False with `error` set when the file is missing or not a trace.
bool readDanceTrace(const std::string& path, DanceTrace& out, std::string& error);

struct SyncScore {
    double beatAlign = 0.0;   // mean over the beats of exp(-d^2 / (2 * 3^2)), d in 60 fps frames
    double chance = 0.0;      // the same beats shifted by random phases
    double clockBpm = 0.0;    // the beat clock over the second half
    double musicBpm = 0.0;    // the music over the second half
    double tempoError = 0.0;  // |clock / (m * music) - 1|, the best m of 1/2, 1, 2
    double tempoFold = 1.0;   // that m
    double largestMove = 0.0; // largest per-frame move of a joint
    double clockOffsetMs = 0.0;  // median, over the second half, of where the clock's integer beats fall against the music's
    int kinematicBeats = 0;
};

// The music's beat count at time t (fractional between beats, extended at
// the ends by the nearest interval; 0 with fewer than two beats).
double musicPhase(const std::vector<double>& beats, double t);

// `beats` in seconds on the trace's time scale; `framesPerSecond` of the trace.
SyncScore scoreDance(const DanceTrace& trace, const std::vector<double>& beats, double framesPerSecond = 60.0);

}  // namespace qx
