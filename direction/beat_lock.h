// The beat lock: keeps the dance clock's integer beats on the music's beats.
//
// It is fed beat observations (times on the plug-in's clock, with a
// confidence where the source has one), from the host or from the plug-in's
// own tracker, and fits a beat grid to them: a period and a phase. Every
// frame it then advances the beat position at the grid's tempo, bent by a
// bounded correction towards the grid's phase, so that the integer beat
// positions (the instants at which the scheduled keyframes are reached) fall
// on the observed beats. The position never goes backwards or jumps; its
// rate changes by a few per cent per frame at most.
//
// With the lock off, or on before any grid exists, it does nothing and the
// tempo estimate drives the clock as it always has. Everything here is plain
// data of fixed size, touched only from the host's thread.
#pragma once

#include <cstdint>

namespace qx {

class BeatLock {
public:
    enum Mode : int32_t { specifiedClock = 0, hostBeats = 1, ownTracker = 2 };

    // Observations waiting for their time, at most.
    static constexpr int queueCapacity = 64;
    // Observations further ahead of the clock than this are ignored; hosts
    // that analyse a whole file hand beats in up to this far ahead.
    static constexpr double futureWindowMs = 5000.0;
    // Observations older than this (against the clock when they are handed
    // in) are ignored.
    static constexpr double pastWindowMs = 1000.0;
    // Two observations closer than this are one beat (the later is ignored):
    // nothing faster than 300 beats a minute is taken as a beat.
    static constexpr double shortestIntervalMs = 200.0;
    // The longest beat period the grid holds: 30 beats a minute.
    static constexpr double longestPeriodMs = 2000.0;
    // The range of dance tempos, in milliseconds per dance beat: the grid's
    // tempo is halved or doubled (as often as needed) into 80 .. 160 beats a
    // minute, and the level then held while it stays within 5 % of the range.
    static constexpr double shortestDancePeriodMs = 375.0;
    static constexpr double longestDancePeriodMs = 750.0;
    static constexpr double levelHysteresis = 1.05;
    // Largest share by which the clock runs faster or slower than the grid's
    // tempo to catch up with its phase, and the share of the phase error it
    // corrects per beat.
    static constexpr double maxCorrection = 0.5;
    static constexpr double correctionPerBeat = 1.2;
    // Largest change of the clock's rate from one frame to the next, as a
    // share of the rate, per 1000/60 ms of frame time.
    static constexpr double rateSlewPerFrame = 0.04;
    static constexpr float defaultAccent = 0.7f;

    BeatLock();

    // 0, 1 or 2 (anything else counts as 0); accent 0..1 (clamped; not a
    // number gives the default). Changing between sources drops the waiting
    // observations of the old one; the grid runs on until the new source's
    // beats take over.
    void setMode(int32_t mode, float accent);
    int32_t mode() const { return mode_; }
    float accent() const { return accent_; }

    // A beat heard at timeMs on the plug-in's clock, nowMs being the clock's
    // reading now; confidence 0..1, negative when unknown. Ignored with the
    // lock off, when not a number, outside the windows above, earlier than
    // or too close to the latest observation, or when the queue is full.
    void submitBeat(double timeMs, float confidence, double nowMs);
    // The same for the plug-in's own tracker, taken in mode 2 only, with the
    // beat period it has found (ms; 0 or not a number when none): its beats
    // come one or several beats apart, and the period tells how many.
    void submitOwnBeat(double timeMs, float confidence, double nowMs, double periodMs = 0.0);

    // A new dance: forgets the grid and the clock's state; the settings and
    // the waiting observations stay.
    void restart();

    // Called once per frame at the frame's clock reading, before the clock
    // is advanced: takes in the observations whose time has come. Returns
    // true when the lock drives the clock in this frame.
    bool beginFrame(double nowMs);

    // The beat position at nowMs, from the position of the previous frame.
    // Only when beginFrame returned true.
    double advance(double beatPosition, double nowMs);

    // Tells the lock what the tempo estimate did to the clock in a frame it
    // did not drive, so that it starts from that rate.
    void noteFreeRunningFrame(double beatPosition, double nowMs);

    // The time at which the pose is taken for the beat position: with the
    // lock engaged, the fraction of the beat is eased so that the motion
    // slows into each beat and leaves it again; otherwise unchanged.
    float poseTime(float beatPosition) const;

    // The grid, for tests and tracing: period of one observed beat in ms (0
    // when none), the dance level (dance beats per observed beat).
    double gridPeriodMs() const { return period_; }
    double danceBeatsPerObservedBeat() const { return 1.0 / level_; }
    bool engaged() const { return engaged_; }

private:
    struct Observation {
        double timeMs;
        float weight;
        double periodMs;  // the source's beat period, 0 when unknown
    };
    struct FitPoint {
        double timeMs;
        double index;
        float weight;
    };
    static constexpr int fitCapacity = 8;

    void enqueue(double timeMs, float confidence, double nowMs, double periodMs);
    void clearGrid();
    void takeObservation(const Observation& o);
    void refit();
    void chooseLevel();
    double targetPosition(double nowMs) const;

    int32_t mode_ = specifiedClock;
    float accent_ = defaultAccent;

    Observation queue_[queueCapacity]{};
    int32_t queueCount_ = 0;
    double latestSubmitted_ = 0.0;
    bool anySubmitted_ = false;
    bool warnedFull_ = false;

    FitPoint fit_[fitCapacity]{};
    int32_t fitCount_ = 0;
    int32_t offGrid_ = 0;  // consecutive observations that fit no beat
    int32_t evenSteps_ = 0;  // consecutive ones two grid beats on
    double lastTaken_ = 0.0;  // the latest observation weighed, on the grid or not
    double period_ = 0.0;  // ms per observed beat; 0 until two beats
    double anchorMs_ = 0.0;  // a beat instant of the grid
    double anchorIndex_ = 0.0;  // index of the grid beat at anchorMs_
    double level_ = 1.0;  // observed beats per dance beat: 0.25 .. 4
    bool levelChosen_ = false;
    bool seeding_ = false;  // the next observation sets the period afresh
    // While sowing a grid anew, a gap far from the old grid's period that
    // waits for the same gap again (0: none).
    double unconfirmedGapMs_ = 0.0;
    // The grid's latest periods, one per refit (the newest at
    // (periodsKept_ - 1) % runOnPeriods): where the beats stop, the clock
    // runs on at their median, the tempo of the beats before rather than
    // of the last one or two.
    static constexpr int runOnPeriods = 8;
    double periods_[runOnPeriods]{};
    int32_t periodsKept_ = 0;
    double runOnPeriod() const;

    int64_t frames_ = 0;  // frames since the dance started
    bool engaged_ = false;
    bool drove_ = false;    // the lock advanced the clock in the previous frame
    bool handover_ = false;  // turned off: one more frame at the last rate
    float appliedAccent_ = 0.0f;  // eases towards accent_ while engaged, 0 otherwise
    double lastMs_ = 0.0;  // clock reading of the previous frame
    double rate_ = 0.0;  // dance beats per ms in the previous frame
    // A move of about half a beat under way (+1 forward, -1 back, 0: none),
    // and the way the latest one went.
    int32_t halfMove_ = 0;
    int32_t lastHalfMove_ = 0;
    bool haveFreeRun_ = false;
    double freeRunBeat_ = 0.0;
    double freeRunMs_ = 0.0;
    double freeRunRate_ = 0.0;
};

// The lock of the running plug-in: its settings and waiting observations
// last as long as the library; each new dance restarts it.
extern BeatLock beatLock;

}  // namespace qx
