#include "app/beat_feed.h"

#include <cmath>

namespace qx {

bool BeatFeed::configure(const QxLinuxExtension* extension, const CommandLine& options) {
    submitHook = nullptr;
    const bool hooks = extension != nullptr && extension->version >= 2 && extension->setBeatLock != nullptr &&
                       extension->submitBeat != nullptr;
    if (!hooks) return options.beatSource == BeatSource::spec;
    int32_t mode = 0;
    if (options.beatSource == BeatSource::aubio) mode = 1;
    if (options.beatSource == BeatSource::own) mode = 2;
    extension->setBeatLock(mode, options.accent);
    if (mode == 1) submitHook = extension->submitBeat;
    return true;
}

void BeatFeed::hearLive(const float* stereo, int64_t frames, int64_t end, int rate, double nowMs) {
    if (submitHook == nullptr || rate <= 0) return;
    if (!live || live->sampleRate() != rate) live = std::make_unique<LiveBeatTracker>(rate);
    if (live->hear(stereo, frames, end)) {
        upcoming.clear();
        gridFound = false;
    }
    live->takePredicted(upcoming);
    taken.clear();
    live->take(taken);
    auto submit = [&](const HeardBeat& beat, double ahead) {
        const double at = nowMs + 1000.0 * ahead;
        submitHook(at, beat.confidence);
        lastSubmittedMs = at;
    };
    if (!upcoming.empty()) {
        gridFound = true;
        // A predicted beat goes in once it is at most a beat ahead (the
        // lock's grid then runs on to it), and only once: a later prediction
        // of the same beat falls within half a beat of it.
        const double beatMs = upcoming.size() >= 2 ? 1000.0 * (upcoming[1].frame - upcoming[0].frame) / rate : 500.0;
        for (const HeardBeat& beat : upcoming) {
            const double ahead = (beat.frame - static_cast<double>(end)) / rate;
            if (1000.0 * ahead > beatMs) break;
            if (ahead < -0.5 || nowMs + 1000.0 * ahead < lastSubmittedMs + 0.5 * beatMs) continue;
            submit(beat, ahead);
        }
        return;
    }
    // aubio's own beats start the dance until the grid has found the beat
    // (from then on, between two grids the lock runs on at its tempo).
    if (gridFound) return;
    for (const HeardBeat& beat : taken) {
        const double ahead = (beat.frame - static_cast<double>(end)) / rate;
        // Beats come out after the audio that holds them; one said to be
        // ahead of what is heard belongs to a stream that has moved on.
        if (ahead > 0.05 || ahead < -1.0 || nowMs + 1000.0 * ahead <= lastSubmittedMs) continue;
        submit(beat, ahead);
    }
}

void BeatFeed::settleLive() {
    if (live) live->settle();
}

BeatFeed::~BeatFeed() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopPlanning = true;
    }
    // The worker uses this object's members, so it must finish first; it checks the stop flag only
    // between steps.
    if (planner.joinable()) planner.join();
}

void BeatFeed::planRender(FrameReader read, int rate, int64_t first, int64_t count, int64_t leadIn, int64_t leadOut) {
    if (submitHook == nullptr || rate <= 0 || planner.joinable()) return;
    plannedRate = rate;
    plannedFirst = first;
    plannedAll = false;
    analysis = std::make_unique<StretchAnalysis>(std::move(read), rate, first, count, leadIn, leadOut);
    planner = std::thread([this] {
        for (;;) {
            const bool more = analysis->step();
            std::lock_guard<std::mutex> hold(mutex);
            const std::vector<HeardBeat>& beats = analysis->beats();
            planned.insert(planned.end(), beats.begin() + static_cast<std::ptrdiff_t>(planned.size()), beats.end());
            plannedTo = analysis->settledTo();
            plannedAll = !more;
            progress.notify_all();
            if (!more || stopPlanning) return;
        }
    });
}

void BeatFeed::renderFrame(double nowMs, double seconds) {
    if (submitHook == nullptr) return;
    std::unique_lock<std::mutex> hold(mutex);
    const double horizon = seconds + renderLookaheadSeconds;
    // Beats come out a little after the audio that holds them.
    const int64_t needed = plannedFirst + static_cast<int64_t>((horizon + 1.0) * plannedRate);
    progress.wait(hold, [&] { return plannedAll || plannedTo >= needed; });
    while (nextPlanned < planned.size()) {
        const double at = (planned[nextPlanned].frame - static_cast<double>(plannedFirst)) / plannedRate;
        if (at > horizon) break;
        // nextPlanned persists between calls, so each beat is submitted once, provided `seconds`
        // doesn't need to go back.
        submitHook(nowMs + 1000.0 * (at - seconds), planned[nextPlanned].confidence);
        ++nextPlanned;
    }
}

std::vector<double> BeatFeed::plannedBeats() {
    std::unique_lock<std::mutex> hold(mutex);
    progress.wait(hold, [&] { return plannedAll; });
    std::vector<double> out;
    for (const HeardBeat& b : planned) out.push_back((b.frame - static_cast<double>(plannedFirst)) / plannedRate);
    return out;
}

}  // namespace qx
