// Hands the music's beats to the plug-in through the Linux extension's beat
// hooks: sets the plug-in's beat lock for --beat and --accent, and converts
// the beats aubio finds (frames of the audio) into times on the plug-in's
// clock, aligned with what the listener hears, as the spectrum is.
#pragma once

#include "app/beat_tracker.h"
#include "app/command_line.h"
#include "host/linux_host.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qx {

// How far ahead of the frame `render` hands in the beats it found.
constexpr double renderLookaheadSeconds = 4.0;

class BeatFeed {
public:
    // Sets the plug-in's beat lock for the options (again after every start
    // of a module). Returns false when the plug-in has no beat hooks and a
    // lock was asked for: the dancer then follows the plug-in's own clock.
    bool configure(const QxLinuxExtension* extension, const CommandLine& options);
    // True when the program's own beats (aubio's) go to the plug-in.
    bool handsInBeats() const { return submitHook != nullptr; }

    // Live: the `frames` stereo frames ending at stream frame `end` (at
    // `rate`) are heard now, at `nowMs` on the plug-in's clock. Hands the
    // new audio to the live tracker and the plug-in the beats up to a beat
    // ahead of now that the tracker's grid predicts (LiveBeatGrid), or,
    // until it first predicts some (the first seconds), the beats aubio has
    // found since.
    void hearLive(const float* stereo, int64_t frames, int64_t end, int rate, double nowMs);
    // Waits until the live tracker has analysed all it was handed (for tests
    // and tools that hand the audio in faster than it plays).
    void settleLive();

    BeatFeed() = default;
    ~BeatFeed();
    BeatFeed(const BeatFeed&) = delete;
    BeatFeed& operator=(const BeatFeed&) = delete;

    // Offline: starts finding the beats of frames [first, first + count) of
    // a source at `rate`, with `leadIn` frames before them heard first and
    // `leadOut` after them heard as well, on a worker thread (`read` must be
    // safe to call from it, and outlive the feed). The beats are out once the
    // whole stretch is analysed.
    void planRender(FrameReader read, int rate, int64_t first, int64_t count, int64_t leadIn, int64_t leadOut);
    // The frame that shows `seconds` into the stretch is drawn at `nowMs`:
    // hands in the beats up to renderLookaheadSeconds ahead of it (the first
    // frame waits for the worker's analysis).
    void renderFrame(double nowMs, double seconds);
    // Waits for the whole analysis; the beats, in seconds into the stretch.
    std::vector<double> plannedBeats();

private:
    void (*submitHook)(double, float) = nullptr;
    std::unique_ptr<LiveBeatTracker> live;
    std::vector<HeardBeat> taken;
    std::vector<HeardBeat> upcoming;  // the grid's latest prediction
    double lastSubmittedMs = -1e300;  // on the plug-in's clock
    bool gridFound = false;  // the grid has predicted beats of this stream

    // The render's analysis and what it has found so far (under `mutex`).
    std::unique_ptr<StretchAnalysis> analysis;
    std::thread planner;
    std::mutex mutex;
    std::condition_variable progress;
    std::vector<HeardBeat> planned;
    int64_t plannedTo = 0;
    bool plannedAll = true;
    bool stopPlanning = false;
    int plannedRate = 44100;
    int64_t plannedFirst = 0;
    size_t nextPlanned = 0;
};

}  // namespace qx
