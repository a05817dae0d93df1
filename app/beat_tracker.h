// The beats of the music as a listener hears them, found by libaubio's tempo
// tracker: offline over a whole stretch (`render`, which may look ahead), or
// live on a worker thread fed with the audio as it is heard (`play`,
// `capture`), so that no frame waits for the analysis.
#pragma once

#include "app/beat_grid.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx {

struct AudioClip;

// A beat at a frame of the audio stream (frames at the stream's rate).
struct HeardBeat {
    double frame = 0.0;
    float confidence = -1.0f;  // 0..1, negative when unknown
};

// The onset function the tracker follows. `energy` holds the kicks on music
// with bass notes or hi-hats between them, where aubio's default locks onto
// the off-beat (see docs/PERFORMANCE.md for the comparison).
constexpr const char* defaultOnsetMethod = "energy";

// Holds back the beats of a passage where aubio's confidence has fallen
// under half the best of the last 30 seconds (a breakdown with no drums,
// where it runs on and drifts); the plug-in's lock then runs on at its tempo.
// Relative, because confidence differs much between kinds of music (about
// 0.15 on a solo piano, 0.4 on drums). The beats before aubio has settled
// (confidence 0) pass: on the tracks measured they help more often than not.
// Beats of unknown confidence pass.
class BeatGate {
public:
    explicit BeatGate(int sampleRate) : rate(sampleRate) {}
    bool admit(const HeardBeat& beat);

private:
    int rate;
    std::vector<HeardBeat> recent;  // the last 30 seconds of beats
};

// One aubio tempo tracker over one continuous stream of stereo frames.
class BeatTracker {
public:
    BeatTracker(int sampleRate, const std::string& onsetMethod = defaultOnsetMethod);
    ~BeatTracker();
    BeatTracker(const BeatTracker&) = delete;
    BeatTracker& operator=(const BeatTracker&) = delete;

    // False when aubio refused the method or the rate.
    bool valid() const { return tempo != nullptr; }
    // Starts a new stream whose first frame is `firstFrame`.
    void restart(double firstFrame);
    // The next `frames` interleaved stereo frames of the stream; appends the
    // beats found (frames on the stream's scale) to `beats`.
    void feed(const float* stereo, int64_t frames, std::vector<HeardBeat>& beats);
    // The same, with silence.
    void feedSilence(int64_t frames, std::vector<HeardBeat>& beats);
    int sampleRate() const { return rate; }

private:
    void runHop(std::vector<HeardBeat>& beats);
    void create();
    void destroy();

    int rate;
    std::string method;
    int hop = 512;
    int bufferSize = 1024;
    void* tempo = nullptr;   // aubio_tempo_t
    void* input = nullptr;   // fvec_t of one hop
    void* output = nullptr;  // fvec_t of one
    int filled = 0;          // frames of the hop gathered so far
    double streamStart = 0.0;
};

// Audio the analysis of a stretch hears before it and, where there is more
// (a render may look ahead), after it: aubio settles in a few seconds, but
// which half of the beat the kicks are on shows clearly only over tens of
// seconds of a song. Over 8 second stretches of the eight real recordings of
// the sync benchmark (at 0, 45 and 90 s), the share of beats on the charts'
// beats was 0.57 with 6 s before and none after, 0.64 with 30 s before, 0.78
// with 30 s either side and 0.85 with 60 s either side.
constexpr double leadInSeconds = 60.0;
constexpr double leadOutSeconds = 60.0;

// Reads frames [from, from + frames) of a source into interleaved stereo.
using FrameReader = std::function<void(int64_t from, int64_t frames, float* stereo)>;

// The analysis of a stretch in steps (for a worker thread that runs ahead of
// the frames): each step reads and analyses the next chunk of the source.
// No beats are out until the whole stretch is analysed; then the beats are
// placed over the whole stretch at its own tempo (beat_grid.h), on the phase
// of aubio's beats, and then on one phase, the kicks', where the kicks say
// so clearly (onOnePhase); a stretch too short for that gets aubio's beats, the
// start filled in from the first steady ones and all of them put on a steady
// grid (steadyBeatGrid). What beats() holds is final. A minute takes aubio
// about 0.1 s, besides decoding.
class StretchAnalysis {
public:
    // Frames [first - leadIn, first + count + leadOut) are analysed; the
    // beats are those of [first, first + count).
    StretchAnalysis(FrameReader read, int sampleRate, int64_t first, int64_t count, int64_t leadIn, int64_t leadOut,
                    const std::string& onsetMethod = defaultOnsetMethod);
    // Analyses the next chunk; false once the stretch is done.
    bool step();
    bool done() const { return finished; }
    // The frame of the source up to which the beats are out.
    int64_t settledTo() const { return settled ? at : first - 1; }
    const std::vector<HeardBeat>& beats() const { return out; }

private:
    void settle();

    FrameReader read;
    int rate;
    int64_t first, end, stop, at;
    BeatTracker tracker;
    BeatGate gate;
    OnsetStrength onset;
    std::vector<float> chunk;
    std::vector<HeardBeat> found;  // before the start is settled
    std::vector<HeardBeat> out;
    bool settled = false;
    bool finished = false;
};

// The beats of frames [first, first + count) of a source at `sampleRate`,
// read in one pass from `first - leadIn` on (the lead-in lets the tracker
// settle), with the start of the stretch filled in backwards from the first
// steady beats, so that the beats are there from the first one. Frames on
// the source's scale.
std::vector<HeardBeat> findBeats(const FrameReader& read, int sampleRate, int64_t first, int64_t count, int64_t leadIn,
                                 int64_t leadOut, const std::string& onsetMethod = defaultOnsetMethod);
// The same over a clip in memory, with up to leadInSeconds before `first`
// and leadOutSeconds after the stretch.
std::vector<HeardBeat> findBeats(const AudioClip& clip, int64_t first, int64_t count,
                                 const std::string& onsetMethod = defaultOnsetMethod);

// Extends a steady run of beats backwards to `from`: from the first five
// beats that are evenly spaced (four intervals within 6 % of their median,
// which is within 25 % of the median interval of all the beats), beats at
// that spacing replace those before them down to `from`. Frames on any scale.
void fillLeadingBeats(std::vector<HeardBeat>& beats, double from);

// Steadies the beats of a whole stretch (found looking ahead), for `render`.
// aubio's beats jitter by its hop (its period is a whole number of hops), and
// on music with strong notes between the beats they slip half a beat onto the
// off-beats and back. Every beat gets a place on one count of half beats
// (its interval to the one before against the usual interval around it, to
// the nearest half; one half a beat after the one before is a stumble, or
// the first beat back from a slip, and is left out), and is moved onto the
// line through the beats within
// eight beats of it (time against place, weighted by confidence, those more
// than a sixth of a beat off it left out in a second pass): the slipped beats
// stay where they are on the line and do not pull the others. A beat placed
// so carries at least `steadyConfidence`: aubio reports 0 until it has found
// a steady period, which on real recordings can take half a minute, and the
// plug-in's lock does not start a grid on beats of that little weight. A gap
// of more than four beats (a breakdown the gate held back) starts a new
// count; a run of fewer than eight beats stays as it is, and so does a beat
// with fewer than four others on its line. Frames on any scale.
constexpr float steadyConfidence = 0.1f;
void steadyBeatGrid(std::vector<HeardBeat>& beats);

// A beat on a line of beats: its place on the count (in beats), its time
// (frames on any scale) and its weight.
struct BeatPoint {
    double place, time, weight;
};
// The weighted line time = offset + slope * place through `points`, fitted
// again without those more than a sixth of a beat (slope / 6) off the first
// fit; false when fewer than `least` points are left, they do not fix a
// line, or its slope is not positive.
bool fitBeatLine(const std::vector<BeatPoint>& points, size_t least, double& slope, double& offset);

// The onset strength rises as much on hi-hats, bass notes or swung eighths
// between the kicks as on the kicks; aubio's tracker on the energy holds the
// kicks. Where aubio's beats fall, as a fraction of the interval between the
// placed beats: when they bunch (the length of their mean on the circle at
// least a fifth, over at least eight of them) away from the placed beats
// (more than a quarter of a beat), the placed beats move there (the last
// one, with no interval after it, is dropped). Frames on any scale.
void moveOntoAubiosPhase(std::vector<HeardBeat>& placed, const std::vector<HeardBeat>& aubio);

class LiveBeatGrid;

// A BeatTracker and a LiveBeatGrid on a worker thread. The frame loop hands
// it the audio as it is heard and collects aubio's beats and the grid's
// predicted ones; a jump in the stream (a seek, another file) starts both
// afresh.
class LiveBeatTracker {
public:
    LiveBeatTracker(int sampleRate, const std::string& onsetMethod = defaultOnsetMethod);
    ~LiveBeatTracker();
    LiveBeatTracker(const LiveBeatTracker&) = delete;
    LiveBeatTracker& operator=(const LiveBeatTracker&) = delete;

    bool valid() const { return trackerValid; }
    int sampleRate() const { return rate; }
    // The `frames` stereo frames that end at stream frame `end` are the
    // latest heard. Only the part not handed in before is new; a short gap
    // is heard as silence, a step back or a long gap restarts the tracker.
    // True when it restarted (a new stream begins at `end`).
    bool hear(const float* stereo, int64_t frames, int64_t end);
    // Moves aubio's beats found since the last call to `out`.
    void take(std::vector<HeardBeat>& out);
    // The grid's latest prediction (LiveBeatGrid::predicted) into
    // `predicted`; false when there is none newer than the last one taken.
    bool takePredicted(std::vector<HeardBeat>& predicted);
    // Waits until the worker has analysed all that was handed to it (for
    // tests and tools that hand the audio in faster than it is played).
    void settle();

private:
    void work();
    // Forgets what was heard before stream frame `end` (the mutex held).
    void startAfresh(int64_t end);

    int rate;
    bool trackerValid = false;
    int64_t lastEnd = -1;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    bool busy = false;  // the worker has a batch in hand
    std::vector<float> pending;  // stereo frames not analysed yet
    double pendingStart = 0.0;   // stream frame of pending's first frame
    int64_t pendingGap = 0;      // silent frames to put before `pending`
    bool restartPending = true;
    std::vector<HeardBeat> found;
    std::vector<HeardBeat> prediction;
    bool predictionNew = false;
    bool stopping = false;
    BeatGate gate;
    BeatTracker tracker;
    std::unique_ptr<LiveBeatGrid> grid;  // the worker's
    std::thread worker;
};

}  // namespace qx
