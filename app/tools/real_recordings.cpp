/*
 * Turns song folders on disk into tracks with known beats, and measures how well a beat list sits
 * on its audio. The folder search only gathers paths; decoding waits until a recording is loaded,
 * when the stems are summed into one clip and the chart's tempo map is turned into beats up to
 * that clip's end. The grid check takes a clip and beats from whatever source, so generated tracks
 * can go through it as well. No state is kept between calls: each function works from its
 * arguments and hands back its result.
 */
#include "app/tools/real_recordings.h"

#include "app/tools/midi_tempo_map.h"

#include <fftw3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace qx {

namespace fs = std::filesystem;

const char* const realRecordingsRoot = "/usr/share/games/fretsonfire/data/songs";

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> out;
    // Each pass ends one past a comma or past the end, so the loop stops even without a trailing
    // comma. "a,,b" gives "a" at 0, nothing at 2 where the comma follows at once, and "b" at 3;
    // then at is 5, beyond the size of 4.
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        if (comma > at) out.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

std::vector<std::string> trackNames(const std::vector<std::string>& names, const std::vector<RealRecording>& recordings) {
    std::vector<std::string> out;
    for (const std::string& t : names) {
        if (t == "synthetic") {
            out.insert(out.end(), rhythmTrackNames().begin(), rhythmTrackNames().end());
        } else if (t == "real") {
            for (const RealRecording& r : recordings) out.push_back(r.name);
        } else {
            // Unknown names pass through unchecked; the caller finds out when it looks the track
            // up. Order and repeats are kept as given.
            out.push_back(t);
        }
    }
    return out;
}

std::vector<RealRecording> findRealRecordings(const std::string& root) {
    std::vector<RealRecording> found;
    std::error_code failed;
    // With the error code a root that cannot be opened gives an empty range instead of an
    // exception, so a machine without the songs gets an empty list.
    for (const fs::directory_entry& package : fs::directory_iterator(root, failed)) {
        if (!package.is_directory(failed)) continue;
        for (const fs::directory_entry& song : fs::directory_iterator(package.path(), failed)) {
            const fs::path folder = song.path();
            if (!fs::is_regular_file(folder / "song.ogg", failed) || !fs::is_regular_file(folder / "notes.mid", failed)) {
                continue;
            }
            RealRecording r;
            r.folder = folder.string();
            r.chart = (folder / "notes.mid").string();
            r.stems.push_back((folder / "song.ogg").string());
            std::vector<std::string> others;
            for (const fs::directory_entry& file : fs::directory_iterator(folder, failed)) {
                if (file.path().extension() == ".ogg" && file.path().filename() != "song.ogg") {
                    others.push_back(file.path().string());
                }
            }
            // Directory order is unspecified; sorting gives the same stem order on each run, while
            // song.ogg stays in front.
            std::sort(others.begin(), others.end());
            r.stems.insert(r.stems.end(), others.begin(), others.end());
            r.name = "real-";
            for (char c : folder.filename().string()) {
                // "My_Song 2" becomes "real-my-song-2". The cast to unsigned char is needed
                // because tolower is undefined for negative values, which bytes outside ASCII can
                // be.
                r.name += c == ' ' || c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            found.push_back(r);
        }
    }
    std::sort(found.begin(), found.end(), [](const RealRecording& a, const RealRecording& b) { return a.name < b.name; });
    return found;
}

bool loadRealRecording(const RealRecording& recording, RhythmTrack& out, std::string& error, double seconds) {
    // The track is reset first and then filled step by step, so after a false return it may hold a
    // partial mix and must not be used.
    out = RhythmTrack();
    out.name = recording.name;
    out.description = recording.folder;
    for (const std::string& stem : recording.stems) {
        AudioClip clip;
        std::string problem;
        if (!loadAudioFile(stem, clip, problem, false)) {
            error = stem + ": " + problem;
            return false;
        }
        if (out.clip.samples.empty()) {
            out.clip = std::move(clip);
            continue;
        }
        // Stems are added index by index without resampling, so differing rates would drift apart
        // in the mix.
        if (clip.sampleRate != out.clip.sampleRate) {
            error = stem + ": a sample rate unlike the other stems'";
            return false;
        }
        // The mix grows to the longest stem; a shorter one counts as silence after its end.
        if (clip.samples.size() > out.clip.samples.size()) out.clip.samples.resize(clip.samples.size(), 0.0f);
        for (size_t i = 0; i < clip.samples.size(); ++i) out.clip.samples[i] += clip.samples[i];
    }
    if (seconds > 0.0) {
        // Samples are interleaved stereo, hence the factor 2: 10 s at 44100 Hz keeps 882000
        // values. The min stops resize from padding a shorter clip with silence. Cutting before
        // the beats are made also limits them to the part kept.
        out.clip.samples.resize(std::min(out.clip.samples.size(), static_cast<size_t>(seconds * out.clip.sampleRate) * 2));
    }
    float peak = 0.0f;
    for (float v : out.clip.samples) peak = std::max(peak, std::fabs(v));
    // One factor for the whole clip keeps its dynamics: a peak of 1.65 scales everything by 0.6.
    // Quieter mixes are left as they are.
    if (peak > 0.99f) {
        for (float& v : out.clip.samples) v *= 0.99f / peak;
    }
    MidiTempoMap map;
    if (!readMidiTempoMap(recording.chart, map, error)) return false;
    out.beats = midiBeatTimes(map, out.clip.durationSeconds());
    // A tempo needs at least one interval; callers divide by the number of beats less one and by
    // the span between first and last.
    if (out.beats.size() < 2) {
        error = recording.chart + ": fewer than two beats in the audio's length";
        return false;
    }
    return true;
}

GridCheck checkBeatGrid(const AudioClip& clip, const std::vector<double>& beats) {
    GridCheck check;
    constexpr int window = 2048, hop = 220;
    const int64_t frames = clip.frameCount();
    // Too little material returns the zeroed check with no quarter offsets. Eight beats leave at
    // least two for each quarter below.
    if (frames < window * 2 || beats.size() < 8) return check;
    // Onset strength: the summed rise of the log magnitude spectrum of the
    // mono mix, less its local mean over half a second, floored at zero.
    std::vector<float> in(window);
    std::vector<fftwf_complex> spectrum(window / 2 + 1);
    // The plan is bound to these two buffers, so neither may be resized while it is in use.
    // FFTW_ESTIMATE plans without overwriting them.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(window, in.data(), spectrum.data(), FFTW_ESTIMATE);
    std::vector<float> previous(window / 2 + 1, 0.0f), level(window / 2 + 1);
    std::vector<double> flux, lowFlux;
    // At 44.1 kHz this is 6 (6.97 cut down), so the low band takes bins 1 to 6, up to about 129
    // Hz.
    const size_t lowBins = static_cast<size_t>(150.0 * window / clip.sampleRate);
    for (int64_t start = 0; start + window <= frames; start += hop) {
        for (int i = 0; i < window; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / window);
            const size_t k = static_cast<size_t>(start + i) * 2;
            in[i] = static_cast<float>(hann * 0.5 * (clip.samples[k] + clip.samples[k + 1]));
        }
        fftwf_execute(plan);
        double rise = 0.0, lowRise = 0.0;
        for (size_t b = 1; b < level.size(); ++b) {
            const float m = std::sqrt(spectrum[b][0] * spectrum[b][0] + spectrum[b][1] * spectrum[b][1]);
            level[b] = std::log1p(100.0f * m);
            rise += std::max(0.0f, level[b] - previous[b]);
            if (b <= lowBins) lowRise += std::max(0.0f, level[b] - previous[b]);
        }
        previous.swap(level);
        // The first window has only zeros to compare with, so its whole spectrum would count as an
        // onset.
        flux.push_back(start == 0 ? 0.0 : rise);
        lowFlux.push_back(start == 0 ? 0.0 : lowRise);
    }
    fftwf_destroy_plan(plan);
    const double rate = clip.sampleRate;
    // At 44.1 kHz this is 50 hops either side. Near the ends the mean is taken over the frames
    // that exist.
    const int reach = static_cast<int>(0.25 * rate / hop);
    auto aboveLocalMean = [&](const std::vector<double>& rises) {
        std::vector<double> out(rises.size(), 0.0);
        for (size_t i = 0; i < rises.size(); ++i) {
            double sum = 0.0;
            int count = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int64_t j = static_cast<int64_t>(i) + k;
                if (j < 0 || j >= static_cast<int64_t>(rises.size())) continue;
                sum += rises[static_cast<size_t>(j)];
                ++count;
            }
            out[i] = std::max(0.0, rises[i] - sum / count);
        }
        return out;
    };
    std::vector<double> strength = aboveLocalMean(flux);
    const std::vector<double> lowStrength = aboveLocalMean(lowFlux);
    // Frame i's rise happens between the centres of frames i - 1 and i.
    auto at = [&](double t) {
        // Frame i's rise is placed at i * hop + window / 2 - hop / 2 samples, solved here for i.
        // At 44.1 kHz, t = 1 s gives 196.3, read between frames 196 and 197. Strengths are never
        // negative, so -1 can mark times outside the audio.
        const double x = (t * rate - window / 2.0 + hop / 2.0) / hop;
        if (x < 0.0 || x >= static_cast<double>(strength.size() - 1)) return -1.0;
        const size_t i = static_cast<size_t>(x);
        const double f = x - static_cast<double>(i);
        return strength[i] * (1.0 - f) + strength[i + 1] * f;
    };
    double period = (beats.back() - beats.front()) / static_cast<double>(beats.size() - 1);
    constexpr double stepMs = 2.0;
    // At 120 beats a minute this is 125 steps, a curve of 251 points from -250 to +250 ms.
    const int steps = static_cast<int>(500.0 * period / stepMs);  // half a beat either side
    auto fold = [&](size_t from, size_t to, std::vector<double>& curve) {
        curve.assign(static_cast<size_t>(2 * steps + 1), 0.0);
        std::vector<int> counts(curve.size(), 0);
        for (size_t b = from; b < to; ++b) {
            for (int s = -steps; s <= steps; ++s) {
                const double v = at(beats[b] + s * stepMs * 1e-3);
                // Points outside the audio are not counted either, so beats near the ends do not
                // pull the average down.
                if (v < 0.0) continue;
                curve[static_cast<size_t>(s + steps)] += v;
                ++counts[static_cast<size_t>(s + steps)];
            }
        }
        for (size_t k = 0; k < curve.size(); ++k) curve[k] = counts[k] > 0 ? curve[k] / counts[k] : 0.0;
        return static_cast<int>(std::max_element(curve.begin(), curve.end()) - curve.begin()) - steps;
    };
    std::vector<double> curve;
    const int peak = fold(0, beats.size(), curve);
    double mean = 0.0;
    for (double v : curve) mean += v;
    mean /= static_cast<double>(curve.size());
    check.peakOffsetMs = peak * stepMs;
    const double top = curve[static_cast<size_t>(peak + steps)];
    check.peakOverMean = mean > 0.0 ? top / mean : 0.0;
    // The curve spans a single beat, so half a beat on from a late peak would leave it; the same
    // phase is reached by going back. With 125 steps a peak at 20 is compared with -105.
    const int half = peak > 0 ? peak - steps : peak + steps;  // half a beat from the peak, inside the curve
    const double off = curve[static_cast<size_t>(std::max(0, std::min(2 * steps, half + steps)))];
    check.beatOverOffBeat = off > 0.0 ? top / off : 0.0;
    for (int q = 0; q < 4; ++q) {
        std::vector<double> part;
        // Ten beats split as 0-2, 2-5, 5-7 and 7-10, upper ends excluded. Offsets that move
        // steadily from quarter to quarter point to a grid whose tempo differs from the audio's.
        const int p = fold(beats.size() * q / 4, beats.size() * (q + 1) / 4, part);
        check.quarterOffsetsMs.push_back(p * stepMs);
    }
    // The lookup reads strength by reference, so replacing it makes fold work on the low band.
    // This has to come after the full-band results; it also overwrites curve.
    strength = lowStrength;
    check.lowPeakOffsetMs = fold(0, beats.size(), curve) * stepMs;
    return check;
}

}  // namespace qx
