/*
 * Turns a recorded dance trace and a list of music beat times into a score of how well the motion
 * keeps time. readDanceTrace fills a DanceTrace from CSV; scoreDance smooths the mean joint speed,
 * takes its local minima as kinematic beats, and has alignScore measure how near they lie to the
 * music's beats, once for the real beats and again for randomly shifted ones. The trace's own beat
 * clock is judged separately, for offset and for tempo through musicPhase. Beat times must be
 * ascending and on the trace's time scale.
 */
#include "app/tools/sync_score.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qx {

namespace {

// Joints 0..19 and 24: the body without the four hand joints.
bool countedJoint(int j) { return j < 20 || j == 24; }

// Needs f of at least 1, as it measures from frame f - 1. Joint j of frame f starts at f * 75 + j
// * 3, so joint 2 of frame 1 is at 81.
double jointMove(const DanceTrace& t, size_t f, int j) {
    const float* a = &t.joints[(f - 1) * 75 + static_cast<size_t>(j) * 3];
    const float* b = &t.joints[f * 75 + static_cast<size_t>(j) * 3];
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Both lists are in frames, and kinematic must be sorted for the binary search. A beat 3 frames
// from its nearest minimum adds exp(-0.5), about 0.61; with no minima d stays 1e9 and the beat
// adds 0.
double alignScore(const std::vector<double>& beatFrames, const std::vector<double>& kinematic) {
    if (beatFrames.empty()) return 0.0;
    double sum = 0.0;
    for (double b : beatFrames) {
        double d = 1e9;
        auto next = std::lower_bound(kinematic.begin(), kinematic.end(), b);
        if (next != kinematic.end()) d = std::min(d, *next - b);
        if (next != kinematic.begin()) d = std::min(d, b - *(next - 1));
        sum += std::exp(-d * d / (2.0 * 3.0 * 3.0));
    }
    return sum / static_cast<double>(beatFrames.size());
}

}  // namespace

double musicPhase(const std::vector<double>& beats, double t) {
    if (beats.size() < 2) return 0.0;
    size_t i = static_cast<size_t>(std::upper_bound(beats.begin(), beats.end(), t) - beats.begin());
    // Clamping i keeps a valid interval on both sides of t. With beats 1, 2, 3, t = 2.5 gives 1.5,
    // t = 0.5 gives -0.5 and t = 4 gives 3.
    i = std::min(std::max<size_t>(i, 1), beats.size() - 1);
    return static_cast<double>(i - 1) + (t - beats[i - 1]) / (beats[i] - beats[i - 1]);
}

// On a false return `out` may still hold the rows read before the failure.
bool readDanceTrace(const std::string& path, DanceTrace& out, std::string& error) {
    out = DanceTrace();
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr) {
        error = path + ": cannot read the trace";
        return false;
    }
    std::vector<char> line(1 << 16);
    bool header = true;
    while (fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) {
        if (header) {
            header = false;
            continue;
        }
        double values[81];
        int n = 0;
        char* p = line.data();
        while (n < 81 && *p != '\0' && *p != '\n') {
            char* end = nullptr;
            values[n++] = strtod(p, &end);
            if (end == p) break;
            p = *end == ',' ? end + 1 : end;
        }
        if (n != 81) {
            fclose(file);
            error = path + ": a row without the 81 columns of a trace";
            return false;
        }
        out.seconds.push_back(values[1]);
        out.beatPosition.push_back(values[3]);
        for (int k = 0; k < 75; ++k) out.joints.push_back(static_cast<float>(values[6 + k]));
    }
    fclose(file);
    // The same minimum at which scoreDance starts to compute anything.
    if (out.seconds.size() < 32) {
        error = path + ": too short a trace";
        return false;
    }
    return true;
}

SyncScore scoreDance(const DanceTrace& trace, const std::vector<double>& beats, double fps) {
    SyncScore s;
    const size_t n = trace.seconds.size();
    if (n < 32) return s;
    // Mean joint speed, smoothed by a Gaussian of sigma 5 frames.
    std::vector<double> speed(n, 0.0);
    for (size_t f = 1; f < n; ++f) {
        double sum = 0.0;
        int count = 0;
        for (int j = 0; j < 25; ++j) {
            if (!countedJoint(j)) continue;
            sum += jointMove(trace, f, j);
            ++count;
            // Moves into frames 1 to 9 count towards the speed but not towards largestMove.
            if (f >= 10) s.largestMove = std::max(s.largestMove, jointMove(trace, f, j));
        }
        speed[f] = sum / count;
    }
    // Frame 0 has no earlier frame to move from; leaving it at 0 would drag down the smoothed
    // speed at the start.
    speed[0] = speed[1];
    constexpr int reach = 15;
    double kernel[2 * reach + 1];
    for (int k = -reach; k <= reach; ++k) kernel[k + reach] = std::exp(-k * k / (2.0 * 5.0 * 5.0));
    std::vector<double> smooth(n, 0.0);
    for (size_t f = 0; f < n; ++f) {
        double sum = 0.0, weight = 0.0;
        for (int k = -reach; k <= reach; ++k) {
            const int64_t g = static_cast<int64_t>(f) + k;
            // Near the ends part of the kernel falls outside the trace; dividing by the weight
            // actually used keeps the average from sinking there.
            if (g < 0 || g >= static_cast<int64_t>(n)) continue;
            sum += kernel[k + reach] * speed[static_cast<size_t>(g)];
            weight += kernel[k + reach];
        }
        smooth[f] = sum / weight;
    }
    // Kinematic beats: the local minima, at their time in the audio (a live
    // trace's frames need not fall evenly), in 60 fps frames from the start.
    const double t0 = trace.seconds.front(), t1 = trace.seconds.back();
    std::vector<double> kinematic;
    for (size_t f = 1; f + 1 < n; ++f) {
        // Strict on the left only, so a flat run such as 5, 3, 3, 4 yields one beat, at its first
        // 3.
        if (smooth[f] < smooth[f - 1] && smooth[f] <= smooth[f + 1]) kinematic.push_back((trace.seconds[f] - t0) * fps);
    }
    std::sort(kinematic.begin(), kinematic.end());
    s.kinematicBeats = static_cast<int>(kinematic.size());
    // Where the beat clock passes an integer, against the nearest music beat.
    std::vector<double> offsets;
    for (size_t f = n / 2; f < n; ++f) {
        const double a = trace.beatPosition[f - 1], b = trace.beatPosition[f];
        // Skips steps that stand still or fall, cross no integer, or jump by more than a beat.
        if (!(b > a) || std::floor(b) == std::floor(a) || b - a > 1.0) continue;
        // Interpolates between the two frames: a clock going from 3.9 to 4.1 passes 4 halfway
        // between their times.
        const double at = trace.seconds[f - 1] + (std::floor(b) - a) / (b - a) * (trace.seconds[f] - trace.seconds[f - 1]);
        double best = 1e9;
        for (double beat : beats) {
            // The sign is kept: positive means the clock passes its beat after the music's.
            if (std::fabs(at - beat) < std::fabs(best)) best = at - beat;
        }
        if (std::fabs(best) < 1.0) offsets.push_back(best);
    }
    if (!offsets.empty()) {
        // Only the middle element is needed, so a partial ordering is enough; an even count takes
        // the upper of the two middle values.
        std::nth_element(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2), offsets.end());
        s.clockOffsetMs = 1000.0 * offsets[offsets.size() / 2];
    }
    std::vector<double> inside;
    for (double b : beats) {
        if (b >= t0 && b <= t1) inside.push_back((b - t0) * fps);
    }
    s.beatAlign = alignScore(inside, kinematic);
    // Chance: every beat moved on by the same random part of its interval.
    uint32_t random = 12345u;
    double chanceSum = 0.0;
    constexpr int draws = 200;
    for (int d = 0; d < draws; ++d) {
        random = random * 1664525u + 1013904223u;
        // The upper 24 bits over 2^24 give a phase from 0 up to but not including 1.
        const double phase = (random >> 8) / 16777216.0;
        std::vector<double> shifted;
        for (size_t i = 0; i + 1 < beats.size(); ++i) {
            const double b = beats[i] + phase * (beats[i + 1] - beats[i]);
            if (b >= t0 && b <= t1) shifted.push_back((b - t0) * fps);
        }
        chanceSum += alignScore(shifted, kinematic);
    }
    s.chance = chanceSum / draws;
    // Tempo over the second half: the clock's steps (the wrap's drop left
    // out) against the music's beats in the same time.
    const size_t half = n / 2;
    double steps = 0.0;
    for (size_t f = half + 1; f < n; ++f) {
        const double step = trace.beatPosition[f] - trace.beatPosition[f - 1];
        if (step > 0.0) steps += step;
    }
    const double span = trace.seconds[n - 1] - trace.seconds[half];
    if (span > 0.0) {
        s.clockBpm = 60.0 * steps / span;
        s.musicBpm = 60.0 * (musicPhase(beats, trace.seconds[n - 1]) - musicPhase(beats, trace.seconds[half])) / span;
    }
    // Stays at 1e9 when the music has no positive tempo. A clock at 60 against music at 120 gives
    // error 0 with fold 0.5.
    s.tempoError = 1e9;
    for (double m : {0.5, 1.0, 2.0}) {
        if (s.musicBpm <= 0.0) break;
        const double e = std::fabs(s.clockBpm / (m * s.musicBpm) - 1.0);
        if (e < s.tempoError) {
            s.tempoError = e;
            s.tempoFold = m;
        }
    }
    return s;
}

}  // namespace qx
