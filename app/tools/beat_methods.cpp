// How aubio's onset methods find the beats of the rhythm tracks (whose beats
// are known) and of audio files: per track and method, the tempo of the
// beats found, the share of them on the beat and on the off-beat (half way
// between two beats), and how early or late the ones on the beat fall.
//
//   quavertix_beat_methods [--methods a,b,...] [FILE...]
#include "app/audio_clip.h"
#include "app/beat_tracker.h"
#include "app/rhythm_tracks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qx;

namespace {

// `onBeat` and `offBeat` are shares from 0 to 1 of the `count` settled beats. A positive
// `offsetMs` means the found beats fall after the known ones.
struct Score {
    double bpm = 0.0, onBeat = 0.0, offBeat = 0.0, offsetMs = 0.0;
    int count = 0;
};

// Takes the median gap, so a missed or doubled beat hardly moves the tempo: gaps of 0.5, 0.5 and
// 1.0 s give 120 BPM. `times` must ascend. With an even number of gaps the upper middle one is
// used.
double medianBpm(const std::vector<double>& times) {
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
    if (gaps.empty()) return 0.0;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    return 60.0 / gaps[gaps.size() / 2];
}

// Beats found after `settle` seconds against the known ones.
Score score(const std::vector<double>& found, const std::vector<double>& truth, double settle) {
    Score s;
    std::vector<double> late;
    for (double t : found) {
        if (t >= settle) late.push_back(t);
    }
    s.count = static_cast<int>(late.size());
    s.bpm = medianBpm(late);
    // With no known beats only the count and tempo are filled in; the rows for audio files depend
    // on this by passing an empty `truth`.
    if (truth.size() < 2 || late.empty()) return s;
    int on = 0, off = 0;
    double offset = 0.0;
    for (double t : late) {
        auto next = std::lower_bound(truth.begin(), truth.end(), t);
        size_t i = static_cast<size_t>(next - truth.begin());
        // The two clamps keep `i - 1` and `i` valid: a time before the first known beat is judged
        // against the first pair, one after the last beat against the last pair.
        if (i == 0) i = 1;
        if (i >= truth.size()) i = truth.size() - 1;
        const double a = truth[i - 1], b = truth[i];
        const double nearest = std::fabs(t - a) < std::fabs(t - b) ? a : b;
        const double half = 0.5 * (a + b);
        // With known beats at 10.0 and 10.5 s, 10.03 is on the beat (+30 ms), 10.22 is on the
        // off-beat and 10.10 is neither. The beat is tested first, so it wins where fast tempos
        // make the two windows overlap.
        if (std::fabs(t - nearest) <= 0.06) {
            ++on;
            offset += t - nearest;
        } else if (std::fabs(t - half) <= 0.06) {
            ++off;
        }
    }
    s.onBeat = static_cast<double>(on) / static_cast<double>(late.size());
    s.offBeat = static_cast<double>(off) / static_cast<double>(late.size());
    s.offsetMs = on > 0 ? 1000.0 * offset / on : 0.0;
    return s;
}

std::vector<double> beatSeconds(const AudioClip& clip, const std::string& method) {
    std::vector<double> out;
    for (const HeardBeat& b : findBeats(clip, 0, clip.frameCount(), method)) out.push_back(b.frame / clip.sampleRate);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> methods = {"default", "energy", "hfc", "specflux", "complex", "phase", "wphase",
                                        "specdiff", "kl", "mkl"};
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        // As the last argument, with no list after it, `--methods` is taken as a file name.
        if (strcmp(argv[i], "--methods") == 0 && i + 1 < argc) {
            methods.clear();
            std::string list = argv[++i];
            // A position equal to the size is still entered, finds no comma and ends the loop.
            // Empty pieces are dropped, so "a,,b" gives two methods.
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                if (comma > at) methods.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else {
            files.push_back(argv[i]);
        }
    }
    printf("| track | method | beats | BPM found | on the beat | on the off-beat | offset ms |\n");
    printf("|---|---|---|---|---|---|---|\n");
    std::vector<double> onTotals(methods.size(), 0.0), offTotals(methods.size(), 0.0);
    int tracks = 0;
    for (const std::string& name : rhythmTrackNames()) {
        RhythmTrack track;
        // A track that cannot be made is left out of `tracks` too, so it does not pull the
        // averages down.
        if (!rhythmTrack(name, track)) continue;
        ++tracks;
        for (size_t m = 0; m < methods.size(); ++m) {
            Score s = score(beatSeconds(track.clip, methods[m]), track.beats, 8.0);
            onTotals[m] += s.onBeat;
            offTotals[m] += s.offBeat;
            printf("| %s | %s | %d | %.1f | %.0f %% | %.0f %% | %+.0f |\n", name.c_str(), methods[m].c_str(), s.count, s.bpm,
                   100.0 * s.onBeat, 100.0 * s.offBeat, s.offsetMs);
        }
        fflush(stdout);
    }
    // Averages the tracks' shares, so each track weighs the same however many beats were found in
    // it. Without tracks there is nothing to divide by.
    for (size_t m = 0; m < methods.size() && tracks > 0; ++m) {
        printf("| all tracks | %s | | | %.0f %% | %.0f %% | |\n", methods[m].c_str(), 100.0 * onTotals[m] / tracks,
               100.0 * offTotals[m] / tracks);
    }
    for (const std::string& file : files) {
        AudioClip clip;
        std::string problem;
        if (!loadAudioFile(file, clip, problem, false)) {
            fprintf(stderr, "%s: %s\n", file.c_str(), problem.c_str());
            continue;
        }
        for (const std::string& method : methods) {
            std::vector<double> beats = beatSeconds(clip, method);
            Score s = score(beats, {}, 4.0);
            printf("| %s | %s | %d | %.1f | | | |\n", file.c_str(), method.c_str(), s.count, s.bpm);
        }
    }
    return 0;
}
