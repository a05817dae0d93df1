// The plug-in's own beat tracker and the beat lock on the rhythm tracks with
// known beats, run in one process the way the plug-in runs them: the spectrum
// of the audio heard at each frame of a 60 fps clock goes to the tracker,
// which hands its beats to the lock, which drives a beat clock.
//
//   beat_tracking [--tracks a,b] [--fps N] [--jitter J] [--seconds S] [--verbose] [--profile]
//                 [--halves S] [--gain G]
//
// --tracks takes names of rhythm tracks and real recordings (real-SONG) and
// the groups "synthetic" (the default) and "real". --verbose prints each beat
// handed on; --profile how each band of the spectrum and of the waveform
// rises over the beat, and how often the lowest bins stand at their ceiling.
//
// --jitter J draws each frame's interval at random from (1 - J .. 1 + J) / N
// and reads the clock in whole milliseconds, as a player's frames come.
//
// Per track: the tempo the tracker found (folded onto the music's), the share
// of its beats within 50 ms of a beat and of an off-beat, their median offset,
// the lock's tempo over the second half against the music's (folded over
// half, single and double time) and the median distance of the clock's
// integer beats from the music's nearest beat, in frames.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/rhythm_tracks.h"
#include "app/spectrum_analyser.h"
#include "app/tools/real_recordings.h"
#include "direction/beat_lock.h"
#include "direction/spectrum_beat_tracker.h"

using namespace qx;

namespace {

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Distance from t to the nearest of the sorted times.
double nearest(const std::vector<double>& times, double t) {
    auto it = std::lower_bound(times.begin(), times.end(), t);
    double best = 1e9;
    if (it != times.end()) best = std::min(best, std::fabs(*it - t));
    if (it != times.begin()) best = std::min(best, std::fabs(*(it - 1) - t));
    return best;
}

double signedNearest(const std::vector<double>& times, double t) {
    auto it = std::lower_bound(times.begin(), times.end(), t);
    double best = 1e9;
    if (it != times.end() && std::fabs(*it - t) < std::fabs(best)) best = t - *it;
    if (it != times.begin() && std::fabs(*(it - 1) - t) < std::fabs(best)) best = t - *(it - 1);
    return best;
}

double foldedError(double measured, double truth) {
    double best = 1e9;
    for (double f : {0.5, 1.0, 2.0}) best = std::min(best, std::fabs(measured / (truth * f) - 1.0));
    return best;
}

}  // namespace

// --profile: how each band of the spectrum rises over the music's beat. The
// band's level is the log of its bins' energy; its rise from frame to frame
// is summed by where in the chart's beat the frame falls (sixteenths) and
// printed against its mean, so that a band whose onsets mark the beat peaks
// at the first sixteenths, and one that marks the "and" at the ninth. Four
// more rows do the same for the waveform bytes (the newest 576 samples): its
// low band (two one-pole low passes at 150 Hz), all of it, its mean (what of
// the 13 ms moves as one: a kick's push) and that mean's square averaged over
// the latest three frames. A last line
// gives the share of frames whose lowest bins stand at the bytes' ceiling,
// where a rise cannot show.
constexpr int spectrumProfileBands = 9;
constexpr int profileBandCount = spectrumProfileBands + 4;
constexpr const char* waveformRowNames[] = {"wave low", "wave all", "wave mean", "wave mean3"};
constexpr int profileBands[spectrumProfileBands][2] = {{1, 2}, {1, 3}, {2, 6}, {6, 24}, {24, 60}, {60, 100}, {100, 200}, {200, 288}, {1, 288}};
constexpr int profileSteps = 16;
constexpr int ceilingBins = 24;

struct ProfileFrame {
    std::array<float, profileBandCount> levels{};
    std::array<bool, ceilingBins> atCeiling{};
};

ProfileFrame profileFrame(const unsigned char* spectrum, const unsigned char* waveform) {
    ProfileFrame frame;
    for (int b = 0; b < spectrumProfileBands; ++b) {
        float sum = 0.0f;
        for (int k = profileBands[b][0]; k < profileBands[b][1]; ++k) sum += static_cast<float>(spectrum[k]) * spectrum[k];
        frame.levels[b] = std::log1p(sum / static_cast<float>(profileBands[b][1] - profileBands[b][0]) / 16.0f);
    }
    constexpr int settling = 64;  // samples the filters settle over
    const double pass = 1.0 - std::exp(-2.0 * M_PI * 150.0 / 44100.0);
    double low1 = 0.0, low2 = 0.0, low = 0.0, all = 0.0, sum = 0.0;
    for (int i = 0; i < 576; ++i) {
        const double x = static_cast<signed char>(waveform[i]);
        low1 += pass * (x - low1);
        low2 += pass * (low1 - low2);
        sum += x;
        if (i >= settling) low += low2 * low2, all += x * x;
    }
    frame.levels[spectrumProfileBands] = static_cast<float>(std::log1p(low / (576 - settling)));
    frame.levels[spectrumProfileBands + 1] = static_cast<float>(std::log1p(all / (576 - settling)));
    const double mean = sum / 576.0;
    frame.levels[spectrumProfileBands + 2] = static_cast<float>(std::log1p(mean * mean));
    for (int k = 0; k < ceilingBins; ++k) frame.atCeiling[k] = spectrum[k] == 255;
    return frame;
}

// Where in the chart's beat `at` falls (0 .. 1; -1 before the first beat
// or after the last), and that beat's length.
double chartPhase(const std::vector<double>& beats, double at, double& length) {
    const size_t i = static_cast<size_t>(std::upper_bound(beats.begin(), beats.end(), at) - beats.begin());
    if (i == 0 || i >= beats.size()) return -1.0;
    length = beats[i] - beats[i - 1];
    return (at - beats[i - 1]) / length;
}

// The sixteenth of the beat a phase falls in.
int sixteenthOf(double phase) { return std::min(profileSteps - 1, static_cast<int>(phase * profileSteps)); }

void printProfile(const std::string& name, const std::vector<double>& beats, const std::vector<double>& times,
                  const std::vector<ProfileFrame>& frames) {
    double sums[profileBandCount][profileSteps] = {};
    int counts[profileSteps] = {};
    for (size_t f = 1; f < times.size(); ++f) {
        double length = 0.0;
        const double phase = chartPhase(beats, times[f], length);
        if (phase < 0.0) continue;
        const int step = sixteenthOf(phase);
        for (int b = 0; b < profileBandCount; ++b) {
            sums[b][step] += std::max(0.0f, frames[f].levels[b] - frames[f - 1].levels[b]);
        }
        ++counts[step];
    }
    std::printf("%s: each band's rise over the chart's beat (sixteenths), against its mean\n", name.c_str());
    for (int b = 0; b < profileBandCount; ++b) {
        double rise[profileSteps], mean = 0.0;
        for (int p = 0; p < profileSteps; ++p) {
            rise[p] = sums[b][p] / std::max(1, counts[p]);
            mean += rise[p] / profileSteps;
        }
        if (b < spectrumProfileBands) {
            std::printf("  bins %3d-%3d", profileBands[b][0], profileBands[b][1] - 1);
        } else {
            std::printf("  %-12s", waveformRowNames[b - spectrumProfileBands]);
        }
        for (int p = 0; p < profileSteps; ++p) std::printf(" %4.2f", mean > 0.0 ? rise[p] / mean : 0.0);
        std::printf("\n");
    }
    size_t ceiling[ceilingBins] = {}, anyLow = 0;
    for (const ProfileFrame& frame : frames) {
        for (int k = 0; k < ceilingBins; ++k) ceiling[k] += frame.atCeiling[k];
        anyLow += frame.atCeiling[1] || frame.atCeiling[2];
    }
    const double n = static_cast<double>(std::max<size_t>(1, frames.size()));
    size_t band = 0;
    for (int k = 2; k < ceilingBins; ++k) band += ceiling[k];
    std::printf("  frames at the ceiling of 255: bin 1 %.0f %%, bin 2 %.0f %%, either %.0f %%, bins 2-23 %.0f %% of bins\n",
                100.0 * ceiling[1] / n, 100.0 * ceiling[2] / n, 100.0 * anyLow / n, 100.0 * band / (n * (ceilingBins - 2)));
}

// The waveform mean's square averaged over the latest three frames, filled
// in once all frames are known.
void averageWaveformMean(std::vector<ProfileFrame>& frames) {
    const int from = spectrumProfileBands + 2;
    for (size_t f = frames.size(); f-- > 0;) {
        double sum = 0.0;
        int n = 0;
        for (size_t k = 0; k < 3 && k <= f; ++k, ++n) sum += std::expm1(static_cast<double>(frames[f - k].levels[from]));
        frames[f].levels[from + 1] = static_cast<float>(std::log1p(sum / n));
    }
}

struct Tally {
    double sum = 0.0, squares = 0.0;
    int count = 0;
    void add(double d) { sum += d, squares += d * d, ++count; }
    double t() const {
        if (count < 2) return 0.0;
        const double mean = sum / count, variance = squares / count - mean * mean;
        return variance > 0.0 ? mean / std::sqrt(variance / count) : 0.0;
    }
};

// The largest rise of each row over the frames from `from` to `to` (seconds).
std::array<double, profileBandCount> largestRises(const std::vector<double>& times, const std::vector<ProfileFrame>& frames,
                                                  double from, double to) {
    std::array<double, profileBandCount> largest{};
    size_t f = static_cast<size_t>(std::lower_bound(times.begin(), times.end(), from) - times.begin());
    for (f = std::max<size_t>(f, 1); f < times.size() && times[f] <= to; ++f) {
        for (int b = 0; b < profileBandCount; ++b) {
            largest[b] = std::max(largest[b], static_cast<double>(std::max(0.0f, frames[f].levels[b] - frames[f - 1].levels[b])));
        }
    }
    return largest;
}

// --halves S: which half of the beat each row of --profile says, and whether
// it would tell the tracker its half. For every S seconds: the share of the
// beats handed on within an eighth of a beat of the chart's beats and of its
// "and"s, and each row's rise over the beat's first three sixteenths against
// the "and"'s (log2: positive says the beat). Over the whole stretch, t
// statistics per row: at the chart's beats, the largest rise in the first
// three sixteenths less that at the "and"; at the beats handed on, the
// largest rise from 10 ms before to 50 ms after less that half a beat on,
// signed by whether the beat handed on is the chart's beat (+) or its "and"
// (-), where a row positive on every track would put the tracker on the
// beat; and the same unsigned over the beats handed on the beat and over
// those on the "and" (to move the tracker back, a row must be clearly
// negative there).
void printHalves(const std::string& name, const std::vector<double>& beats, const std::vector<double>& times,
                 const std::vector<ProfileFrame>& frames, const std::vector<double>& handed, double seconds) {
    // +1 on the chart's beat, -1 on its "and", 0 elsewhere.
    auto half = [](double phase) {
        if (phase < 0.0) return 0;
        if (std::min(phase, 1.0 - phase) < 0.125) return 1;
        return std::fabs(phase - 0.5) < 0.125 ? -1 : 0;
    };
    std::printf("%s: beats handed on on the beat / on the \"and\" (%%), and each row's log2 of its rise at the beat over the \"and\"\n", name.c_str());
    std::printf("  from    on  off ");
    for (int b = 0; b < spectrumProfileBands; ++b) std::printf(" %3d-%-3d", profileBands[b][0], profileBands[b][1] - 1);
    std::printf("   wlow   wall  wmean wmean3\n");
    const double end = times.empty() ? 0.0 : times.back();
    for (double from = 0.0; from < end; from += seconds) {
        const double to = from + seconds;
        int on = 0, off = 0, count = 0;
        for (double h : handed) {
            if (h < from || h >= to) continue;
            double length = 0.0;
            const int which = half(chartPhase(beats, h, length));
            ++count;
            on += which == 1;
            off += which == -1;
        }
        double atBeat[profileBandCount] = {}, atAnd[profileBandCount] = {};
        for (size_t f = 1; f < times.size(); ++f) {
            if (times[f] < from || times[f] >= to) continue;
            double length = 0.0;
            const double phase = chartPhase(beats, times[f], length);
            if (phase < 0.0) continue;
            const int step = sixteenthOf(phase);
            for (int b = 0; b < profileBandCount; ++b) {
                const double rise = std::max(0.0f, frames[f].levels[b] - frames[f - 1].levels[b]);
                if (step <= 2) atBeat[b] += rise;
                if (step >= 8 && step <= 10) atAnd[b] += rise;
            }
        }
        std::printf("  %4.0f  %4.0f %4.0f ", from, count ? 100.0 * on / count : 0.0, count ? 100.0 * off / count : 0.0);
        for (int b = 0; b < profileBandCount; ++b) {
            std::printf(" %+6.2f", atBeat[b] > 0.0 && atAnd[b] > 0.0 ? std::log2(atBeat[b] / atAnd[b]) : 0.0);
        }
        std::printf("\n");
    }
    Tally atChart[profileBandCount], atHanded[profileBandCount], handedOnBeat[profileBandCount],
        handedOnAnd[profileBandCount];
    for (size_t i = 0; i + 1 < beats.size(); ++i) {
        const double length = beats[i + 1] - beats[i], sixteenth = length / profileSteps;
        const auto beat = largestRises(times, frames, beats[i], beats[i] + 3 * sixteenth - 1e-9);
        const auto onAnd = largestRises(times, frames, beats[i] + 8 * sixteenth, beats[i] + 11 * sixteenth - 1e-9);
        for (int b = 0; b < profileBandCount; ++b) atChart[b].add(beat[b] - onAnd[b]);
    }
    for (double h : handed) {
        double length = 0.0;
        const int which = half(chartPhase(beats, h, length));
        if (which == 0) continue;
        const auto beat = largestRises(times, frames, h - 0.010, h + 0.050);
        const auto onAnd = largestRises(times, frames, h + 0.5 * length - 0.010, h + 0.5 * length + 0.050);
        for (int b = 0; b < profileBandCount; ++b) {
            atHanded[b].add(which * (beat[b] - onAnd[b]));
            (which == 1 ? handedOnBeat : handedOnAnd)[b].add(beat[b] - onAnd[b]);
        }
    }
    std::printf("  t, chart     ");
    for (const Tally& tally : atChart) std::printf(" %+6.1f", tally.t());
    std::printf("\n  t, handed    ");
    for (const Tally& tally : atHanded) std::printf(" %+6.1f", tally.t());
    std::printf("\n  t, on beat   ");
    for (const Tally& tally : handedOnBeat) std::printf(" %+6.1f", tally.t());
    std::printf("\n  t, on \"and\" ");
    for (const Tally& tally : handedOnAnd) std::printf(" %+6.1f", tally.t());
    std::printf("\n");
}

int main(int argc, char** argv) {
    std::vector<std::string> tracks = rhythmTrackNames();
    double fps = 60.0, seconds = 0.0, jitter = 0.0;
    bool verbose = false, dump = false, profile = false;
    double halvesSeconds = 0.0, gain = 1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tracks" && i + 1 < argc) {
            tracks.clear();
            std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                if (comma > at) tracks.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (a == "--fps" && i + 1 < argc) {
            fps = std::atof(argv[++i]);
        } else if (a == "--jitter" && i + 1 < argc) {
            jitter = std::atof(argv[++i]);
        } else if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--halves" && i + 1 < argc) {
            halvesSeconds = std::atof(argv[++i]);
            profile = true;
            if (!(halvesSeconds >= 1.0)) {
                std::fprintf(stderr, "beat_tracking: --halves takes seconds, at least 1\n");
                return 2;
            }
        } else if (a == "--gain" && i + 1 < argc) {
            // The audio scaled before the analysis (0.0625: loud mixes no
            // longer reach the bytes' ceiling).
            gain = std::atof(argv[++i]);
            if (!(gain > 0.0 && gain <= 1000.0)) {
                std::fprintf(stderr, "beat_tracking: --gain takes a factor above 0, at most 1000\n");
                return 2;
            }
        } else if (a == "--profile") {
            profile = true;
        } else if (a == "--dump") {
            dump = true;
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            std::fprintf(stderr, "usage: beat_tracking [--tracks a,b] [--fps N] [--jitter J] [--seconds S] [--verbose] [--profile] [--halves S] [--gain G]\n");
            return 2;
        }
    }
    std::printf("| track | music BPM | tracker BPM | on beat | off-beat | offset ms | lock BPM | tempo error | integer beats off (frames) | integers landing | periods right |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    // "real" names the real recordings with known beats found on this
    // machine (as the sync benchmark finds them), "synthetic" the rhythm
    // tracks.
    const std::vector<RealRecording> recordings = findRealRecordings(realRecordingsRoot);
    const std::vector<std::string> named = trackNames(tracks, recordings);
    for (const std::string& name : named) {
        RhythmTrack track;
        const RealRecording* recording = nullptr;
        for (const RealRecording& r : recordings) {
            if (r.name == name) recording = &r;
        }
        if (recording != nullptr) {
            std::string error;
            if (!loadRealRecording(*recording, track, error, seconds)) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
                return 1;
            }
        } else if (!rhythmTrack(name, track, seconds)) {
            std::fprintf(stderr, "unknown track %s\n", name.c_str());
            return 2;
        }
        const AudioClip& clip = track.clip;
        SpectrumAnalyser analyser(clip.sampleRate);
        const int window = analyser.windowFrames();
        std::vector<float> recent(static_cast<size_t>(window) * 2);
        BeatLock lock;
        lock.setMode(BeatLock::ownTracker, 0.5f);
        lock.restart();
        SpectrumBeatTracker tracker;
        const int64_t total = clip.frameCount();
        const double duration = static_cast<double>(total) / clip.sampleRate;
        uint32_t random = 12345u;
        double beat = 0.0;
        std::vector<double> handed, integers;  // seconds
        std::vector<double> handedPeriods;      // the tracker's period with each, seconds
        std::vector<double> clockTimes, clockBeats;
        double previousBeat = 0, previousTime = 0;
        unsigned char spectrum[2][576], waveform[2][576];
        double latestHanded = -1e300;
        double clock = 0.0;
        std::vector<ProfileFrame> profileFrames;
        std::vector<double> profileTimes;
        for (long frame = 0; clock < duration; ++frame) {
            const double t = jitter > 0.0 ? std::floor(clock * 1000.0) / 1000.0 : clock;
            const double now = 1000.0 + t * 1000.0;
            random = random * 1664525u + 1013904223u;
            const double u = (random >> 8) / 8388608.0 - 1.0;
            clock = jitter > 0.0 ? clock + (1.0 + jitter * u) / fps : (frame + 1) / fps;
            const int64_t end = std::llround(t * clip.sampleRate);
            for (int i = 0; i < window; ++i) {
                const int64_t s = end - window + i;
                const bool inside = s >= 0 && s < total;
                recent[2 * i] = inside ? static_cast<float>(gain * clip.samples[2 * s]) : 0.0f;
                recent[2 * i + 1] = inside ? static_cast<float>(gain * clip.samples[2 * s + 1]) : 0.0f;
            }
            analyser.analyse(recent.data(), window, window, spectrum, waveform);
            if (dump && t >= 10.0 && t < 11.2) {
                std::printf("%6.3f beatfrac %.2f |", t, std::fmod(t, 60.0 / (track.beats[1] - track.beats[0]) / 60.0) / ((track.beats[1] - track.beats[0])));
                for (int k = 0; k < 12; ++k) std::printf(" %3d", spectrum[0][k]);
                int mid = 0, high = 0;
                for (int k = 24; k < 100; ++k) mid += spectrum[0][k];
                for (int k = 100; k < 288; ++k) high += spectrum[0][k];
                std::printf(" | mid %5d high %5d\n", mid, high);
            }
            if (profile) {
                profileFrames.push_back(profileFrame(spectrum[0], waveform[0]));
                profileTimes.push_back(t);
            }
            tracker.observe(spectrum[0], now, lock);
            if (tracker.latestBeatMs() > latestHanded) {
                latestHanded = tracker.latestBeatMs();
                handed.push_back((latestHanded - 1000.0) / 1000.0);
                handedPeriods.push_back(tracker.periodMs() / 1000.0);
                if (verbose) std::printf("  %7.3f s beat, period %.1f ms, periodicity %.2f, contrast %.2f tally %+.2f shift %d grid %.1f level %.2f\n", handed.back(), tracker.periodMs(), tracker.periodicity(), tracker.contrast(), tracker.kickTally(), int(tracker.halfShifted()), lock.gridPeriodMs(), lock.danceBeatsPerObservedBeat());
            }
            if (lock.beginFrame(now)) {
                beat = lock.advance(beat, now);
            } else {
                beat += 2.5 / fps;
                lock.noteFreeRunningFrame(beat, now);
            }
            if (frame > 0 && std::floor(beat) != std::floor(previousBeat)) {
                const double crossing = std::floor(beat);
                integers.push_back(previousTime + (crossing - previousBeat) / (beat - previousBeat) * (t - previousTime));
            }
            clockTimes.push_back(t);
            clockBeats.push_back(beat);
            previousBeat = beat;
            previousTime = t;
        }
        // Known beats and off-beats.
        const std::vector<double>& beats = track.beats;
        if (profile) averageWaveformMean(profileFrames);
        if (halvesSeconds > 0.0) {
            printHalves(name, beats, profileTimes, profileFrames, handed, halvesSeconds);
        } else if (profile) {
            printProfile(name, beats, profileTimes, profileFrames);
        }
        std::vector<double> offbeats;
        for (size_t i = 0; i + 1 < beats.size(); ++i) offbeats.push_back(0.5 * (beats[i] + beats[i + 1]));
        int onBeat = 0, offBeat = 0;
        std::vector<double> offsets;
        for (double h : handed) {
            if (nearest(beats, h) < 0.05) {
                ++onBeat;
                offsets.push_back(signedNearest(beats, h) * 1000.0);
            } else if (nearest(offbeats, h) < 0.05) {
                ++offBeat;
            }
        }
        // Music tempo over the second half.
        std::vector<double> secondHalf;
        for (double b : beats) if (b >= duration / 2) secondHalf.push_back(b);
        const double musicBpm = secondHalf.size() > 1 ? 60.0 * (secondHalf.size() - 1) / (secondHalf.back() - secondHalf.front()) : 0;
        const size_t half = clockTimes.size() / 2;
        const double lockBpm = 60.0 * (clockBeats.back() - clockBeats[half]) / (clockTimes.back() - clockTimes[half]);
        std::vector<double> integerOff;
        for (double x : integers) if (x >= duration / 2) integerOff.push_back(nearest(beats, x) * fps);
        // Where the clock's integer beats fall against the music's beats from
        // 10 s on: the mean of exp(-d^2 / 18), d in 60 fps frames.
        double landing = 0.0;
        int landed = 0;
        for (double x : integers) {
            if (x < 10.0) continue;
            const double d = nearest(beats, x) * 60.0;
            landing += std::exp(-d * d / 18.0);
            ++landed;
        }
        landing = landed > 0 ? landing / landed : 0.0;
        // How many beats were handed on with the music's period (at half, the
        // same or double tempo, within 4 %), where the chart's beats around
        // each give the music's period there.
        int rightPeriods = 0;
        for (size_t i = 0; i < handed.size(); ++i) {
            size_t b = 0;
            while (b + 2 < beats.size() && beats[b + 1] < handed[i]) ++b;
            if (b + 1 >= beats.size()) continue;
            const double ratio = handedPeriods[i] / (beats[b + 1] - beats[b]);
            for (double level : {0.5, 1.0, 2.0}) {
                if (std::fabs(ratio / level - 1.0) <= 0.04) {
                    ++rightPeriods;
                    break;
                }
            }
        }
        const double trackerBpm = tracker.periodMs() > 0 ? 60000.0 / tracker.periodMs() : 0.0;
        std::printf("| %s | %.1f | %.1f | %.0f %% | %.0f %% | %+.0f | %.1f | %.1f %% | %.2f | %.2f | %.0f %% |\n", name.c_str(), musicBpm,
                    trackerBpm, handed.empty() ? 0.0 : 100.0 * onBeat / handed.size(),
                    handed.empty() ? 0.0 : 100.0 * offBeat / handed.size(), median(offsets), lockBpm,
                    100.0 * foldedError(lockBpm, musicBpm), median(integerOff), landing,
                    handed.empty() ? 0.0 : 100.0 * rightPeriods / handed.size());
    }
    return 0;
}
