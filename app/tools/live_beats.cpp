// The beats the live program hands the plug-in (BeatFeed::hearLive, with the
// live tracker's worker), scored against the known beats of the rhythm
// tracks and the real recordings, without the plug-in and faster than real
// time: the audio is handed over a frame (735 frames at 44.1 kHz) at a time,
// each once the worker has analysed the one before.
//
//   quavertix_live_beats [--tracks a,b] [--seconds S] [--songs DIR] [--list 1] [--shift F] [--block B] [--evidence 1]
//
// Per track: the beats handed in, the share of them within 40 ms of a beat of
// the music and within 40 ms of an off-beat (half way between two), their
// mean offset from the beats they hit, their tempo against the music's, and
// the first second from which the next eight beats handed in all hit; then
// the plug-in's beat lock fed with them as the plug-in feeds it (a frame of
// 1/60 s at a time, the clock free running at 120 beats a minute until the
// lock takes it): its tempo over the second half of the track and the error
// against the music's, folded over half, single and double time, as the
// sync benchmark measures it on the trace, and the worst such error over
// any 10 s of the second half. --list 1 lists every beat handed in; --shift F
// hands the first frame's audio in F stream frames (under a frame's) early, so
// that the analyses see the stream cut at other places, as they do live, where
// the audio comes in the output's blocks; --block B hands it in whole blocks
// of B stream frames, the frames still coming every 1/60 s: the audio as it
// is heard where the output's position moves a block at a time (the
// program's output takes 1024 frames a block, and its position stands at a
// block's start while a callback is late). --evidence 1 prints, per track,
// how well the low band and the beater's click tell the beat from its "and"
// (printEvidence).
#include "app/beat_feed.h"
#include "app/beat_grid.h"
#include "app/command_line.h"
#include "app/rhythm_tracks.h"
#include "app/tools/real_recordings.h"
#include "app/tools/sync_score.h"
#include "direction/beat_lock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace qx;

namespace {

std::vector<double> handedIn;
BeatLock lock;
double clockMs = 0.0;

void recordMode(int32_t mode, float accent) { lock.setMode(mode, accent); }
void recordBeat(double timeMs, float confidence) {
    handedIn.push_back(timeMs / 1000.0);
    lock.submitBeat(timeMs, confidence, clockMs);
}

// The clock's tempo against the music's between two frames, folded over
// half, single and double time.
double tempoError(const std::vector<double>& position, const std::vector<double>& beats, size_t from, size_t to,
                  double& clockBpm) {
    double steps = 0.0;
    for (size_t f = from + 1; f <= to; ++f) steps += std::max(0.0, position[f] - position[f - 1]);
    const double span = static_cast<double>(to - from) / 60.0;
    clockBpm = 60.0 * steps / span;
    const double music = 60.0 * (musicPhase(beats, to / 60.0) - musicPhase(beats, from / 60.0)) / span;
    double error = 1e9;
    for (double m : {0.5, 1.0, 2.0}) {
        if (music > 0.0) error = std::min(error, std::fabs(clockBpm / (m * music) - 1.0));
    }
    return error;
}

// Where t falls against the beats: the offset from the nearest (seconds), and
// whether it is nearer the half way point between two.
double offsetFrom(const std::vector<double>& beats, double t, double& offBeat) {
    auto next = std::lower_bound(beats.begin(), beats.end(), t);
    size_t i = static_cast<size_t>(next - beats.begin());
    i = std::max<size_t>(1, std::min(i, beats.size() - 1));
    const double a = beats[i - 1], b = beats[i];
    offBeat = t - 0.5 * (a + b);
    return std::fabs(t - a) < std::fabs(t - b) ? t - a : t - b;
}

// Which half of the beat the kicks are on, as the audio tells it: per
// feature, the t statistic of d = feature(candidate) - feature(candidate half
// a beat on) over the candidates before 10, 20, 30, 40 and 60 s. The
// candidates are the beats handed in at the music's tempo (within a tenth),
// each snapped to the strongest onset within 30 ms (as the live path would
// see them), and the music's own beats moved by the mean offset of the beats
// handed in that hit (a grid at the music's level and phase). For the former
// each d also counts with the sign of the half the beat handed in is on
// (+ nearer the music's beat than its "and"): how well the feature tells the
// beat from the "and" (the first columns); unsigned, as a decision on the
// grid would see it (the last). The features: the most the energy from 40 to
// 120 Hz rises in a window after the candidate ("low"), from 2 to 5 kHz
// within -15..+25 ms ("click", a kick's beater and a snare), their product,
// and the low band's rise over the whole band's onset at the candidate.
void printEvidence(const std::string& name, const AudioClip& clip, const std::vector<double>& beats,
                   const std::vector<double>& times) {
    OnsetStrength o(clip.sampleRate, 0.0);
    o.feed(clip.samples.data(), clip.frameCount());
    const std::vector<float>& low = o.lowValues();
    const std::vector<float>& click = o.clickValues();
    const std::vector<float>& all = o.values();
    const double rate = clip.sampleRate;
    // The most of v within [t + from, t + to] (seconds).
    auto peak = [&](const std::vector<float>& v, double t, double from, double to) {
        const long lo = std::lround(o.stepOf((t + from) * rate)), hi = std::max(lo, std::lround(o.stepOf((t + to) * rate)));
        double best = 0.0;
        for (long i = std::max(0L, lo); i <= hi && static_cast<size_t>(i) < v.size(); ++i) {
            best = std::max(best, static_cast<double>(v[static_cast<size_t>(i)]));
        }
        return best;
    };
    auto snapped = [&](double t) {
        const long lo = std::lround(o.stepOf((t - 0.03) * rate)), hi = std::lround(o.stepOf((t + 0.03) * rate));
        long at = -1;
        for (long i = std::max(0L, lo); i <= hi && static_cast<size_t>(i) < all.size(); ++i) {
            if (at < 0 || all[static_cast<size_t>(i)] > all[static_cast<size_t>(at)]) at = i;
        }
        return at < 0 ? t : o.frameOf(static_cast<double>(at)) / rate;
    };
    double allMean = 0.0;
    for (float v : all) allMean += v;
    allMean = std::max(1e-9, allMean / static_cast<double>(std::max<size_t>(1, all.size())));
    struct Feature {
        const char* name;
        double lowFrom, lowTo;  // the low band's window after the candidate (lowTo < lowFrom: none)
        bool withClick, overAll;
    };
    const Feature features[] = {
        {"low 0..30 ms", 0.0, 0.03, false, false},   {"low 20..70 ms", 0.02, 0.07, false, false},
        {"low 40..60 ms", 0.04, 0.06, false, false}, {"click", 0.0, -1.0, true, false},
        {"low 0..50 x click", 0.0, 0.05, true, false}, {"low 40..60 x click", 0.04, 0.06, true, false},
        {"low 0..30 / onset", 0.0, 0.03, false, true},
    };
    auto value = [&](const Feature& f, double c) {
        double v = 1.0;
        if (f.lowTo >= f.lowFrom) v *= peak(low, c, f.lowFrom, f.lowTo);
        if (f.withClick) v *= peak(click, c, -0.015, 0.025);
        if (f.overAll) v /= peak(all, c, -0.015, 0.025) + allMean;
        return v;
    };
    struct Pair {
        double a, b;
        int half;  // +1: a nearer the music's beat, -1: nearer its "and"
    };
    std::vector<Pair> handed, music;
    double delta = 0.0;
    int hits = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        double offBeat = 0.0;
        const double e = offsetFrom(beats, times[i], offBeat);
        if (std::fabs(e) <= 0.04) delta += e, ++hits;
        if (i + 1 == times.size()) break;
        const double p = times[i + 1] - times[i];
        const double beat = 1.0 / std::max(1e-6, musicPhase(beats, times[i] + 0.5) - musicPhase(beats, times[i] - 0.5));
        if (std::fabs(p / beat - 1.0) > 0.1) continue;
        handed.push_back(Pair{snapped(times[i]), snapped(times[i] + 0.5 * p), std::fabs(e) < std::fabs(offBeat) ? 1 : -1});
    }
    delta = hits > 0 ? delta / hits : 0.0;
    for (size_t i = 0; i + 1 < beats.size(); ++i) music.push_back(Pair{beats[i] + delta, 0.5 * (beats[i] + beats[i + 1]) + delta, 1});
    const double checkpoints[] = {10, 20, 30, 40, 60};
    auto row = [&](const Feature& f, const std::vector<Pair>& pairs, bool bySide) {
        std::string cells;
        for (double upto : checkpoints) {
            double sum = 0.0, squares = 0.0;
            int n = 0;
            for (const Pair& q : pairs) {
                if (q.a >= upto) break;
                const double d = (bySide ? q.half : 1) * (value(f, q.a) - value(f, q.b));
                sum += d;
                squares += d * d;
                ++n;
            }
            const double mean = n > 0 ? sum / n : 0.0;
            const double t = n > 1 ? mean / std::sqrt(std::max(1e-12, squares / n - mean * mean) / n) : 0.0;
            char cell[16];
            snprintf(cell, sizeof cell, " %+5.1f", t);
            cells += cell;
        }
        return cells;
    };
    int onBeat = 0;
    for (const Pair& q : handed) onBeat += q.half > 0 ? 1 : 0;
    printf("%s: t at 10 20 30 40 60 s; beats handed in at its tempo %zu (%d nearer the beat), mean offset %+.0f ms\n",
           name.c_str(), handed.size(), onBeat, 1000.0 * delta);
    printf("  %-18s | %-29s | %-29s | %s\n", "feature", "handed in, beat vs \"and\"", "handed in, as the grid sees it",
           "the music's beats + offset");
    for (const Feature& f : features) {
        printf("  %-18s |%s |%s |%s\n", f.name, row(f, handed, true).c_str(), row(f, handed, false).c_str(), row(f, music, false).c_str());
    }
}

double medianInterval(const std::vector<double>& t) {
    std::vector<double> gaps;
    for (size_t i = 1; i < t.size(); ++i) gaps.push_back(t[i] - t[i - 1]);
    if (gaps.empty()) return 0.0;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> tracks = {"synthetic"};
    std::string songs = realRecordingsRoot;
    double seconds = 0.0;
    bool list = false, evidence = false;
    int shift = 0, block = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--tracks") tracks = splitList(value);
        else if (name == "--seconds") seconds = atof(value.c_str());
        else if (name == "--songs") songs = value;
        else if (name == "--list") list = value == "1";
        else if (name == "--evidence") evidence = value == "1";
        else if (name == "--shift") shift = std::max(0, atoi(value.c_str()));
        else if (name == "--block") block = std::max(0, atoi(value.c_str()));
        else {
            fprintf(stderr, "usage: quavertix_live_beats [--tracks a,b] [--seconds S] [--songs DIR] [--list 1] [--shift F] "
                            "[--block B] [--evidence 1]\n");
            return 2;
        }
    }
    const std::vector<RealRecording> recordings = findRealRecordings(songs);
    std::map<std::string, const RealRecording*> real;
    for (const RealRecording& r : recordings) real[r.name] = &r;
    const std::vector<std::string> named = trackNames(tracks, recordings);
    QxLinuxExtension hooks = {};
    hooks.version = 2;
    hooks.setBeatLock = recordMode;
    hooks.submitBeat = recordBeat;
    printf("| track | BPM | handed in | on the beat | on the off-beat | mean offset | BPM handed in | all hit from | lock BPM "
           "(2nd half) | tempo error | worst 10 s |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string& name : named) {
        RhythmTrack track;
        std::string problem;
        if (real.count(name)) {
            if (!loadRealRecording(*real[name], track, problem, seconds)) {
                fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
                return 1;
            }
        } else if (!rhythmTrack(name, track, seconds)) {
            fprintf(stderr, "no track named %s\n", name.c_str());
            return 2;
        }
        const AudioClip& clip = track.clip;
        handedIn.clear();
        lock = BeatLock();
        CommandLine options;
        std::vector<double> position;  // the clock's beat position, one per frame
        {
            BeatFeed feed;
            feed.configure(&hooks, options);
            const int64_t step = clip.sampleRate / 60;
            double beat = 0.0;
            for (int64_t heard = step - shift % step; heard <= clip.frameCount(); heard += step) {
                // The clock reads the stream's time in ms (1000 ms before the start).
                clockMs = 1000.0 + 1000.0 * heard / clip.sampleRate;
                const int64_t audible = block > 0 ? heard / block * block : heard;
                feed.hearLive(clip.samples.data(), audible, audible, clip.sampleRate, clockMs);
                feed.settleLive();
                if (lock.beginFrame(clockMs)) {
                    beat = lock.advance(beat, clockMs);
                } else {
                    beat += 2.0 / 60.0;
                    lock.noteFreeRunningFrame(beat, clockMs);
                }
                position.push_back(beat);
            }
        }
        // Frame f of `position` is heard at (f + 1) / 60 s.
        const size_t frames = position.size(), half = frames / 2;
        double lockBpm = 0.0, windowBpm = 0.0, worst = 0.0;
        const double error = frames > 4 ? tempoError(position, track.beats, half, frames - 1, lockBpm) : 0.0;
        for (size_t f = half; f + 600 <= frames - 1; f += 60) worst = std::max(worst, tempoError(position, track.beats, f, f + 600, windowBpm));
        int on = 0, off = 0, hitsInRow = 0;
        double offset = 0.0, hitFrom = -1.0, runStart = 0.0;
        std::vector<double> times;
        for (double t : handedIn) times.push_back(t - 1.0);
        for (double t : times) {
            double offBeat = 0.0;
            const double d = offsetFrom(track.beats, t, offBeat);
            const bool hit = std::fabs(d) <= 0.04;
            if (hit) {
                ++on;
                offset += d;
            } else if (std::fabs(offBeat) <= 0.04) {
                ++off;
            }
            if (list) printf("  %.3f %s %+.0f ms\n", t, hit ? "beat" : std::fabs(offBeat) <= 0.04 ? "off-beat" : "-", 1000.0 * d);
            if (hitFrom < 0.0) {
                if (hit && hitsInRow == 0) runStart = t;
                hitsInRow = hit ? hitsInRow + 1 : 0;
                if (hitsInRow == 8) hitFrom = runStart;
            }
        }
        const double n = std::max<size_t>(1, times.size());
        const double bpm = 60.0 * static_cast<double>(track.beats.size() - 1) / (track.beats.back() - track.beats.front());
        const double interval = medianInterval(times);
        printf("| %s | %.1f | %zu | %.0f %% | %.0f %% | %+.0f ms | %.1f | %.1f s | %.1f | %.1f %% | %.1f %% |\n", name.c_str(),
               bpm, times.size(), 100.0 * on / n, 100.0 * off / n, on > 0 ? 1000.0 * offset / on : 0.0,
               interval > 0.0 ? 60.0 / interval : 0.0, hitFrom, lockBpm, 100.0 * error, 100.0 * worst);
        if (evidence) printEvidence(name, clip, track.beats, times);
        fflush(stdout);
    }
    return 0;
}
