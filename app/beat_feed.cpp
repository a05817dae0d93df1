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
    live->hear(stereo, frames, end);
    taken.clear();
    live->take(taken);
    for (const HeardBeat& beat : taken) {
        const double ahead = (beat.frame - static_cast<double>(end)) / rate;
        // Beats come out after the audio that holds them; one said to be
        // ahead of what is heard belongs to a stream that has moved on.
        if (ahead > 0.05 || ahead < -1.0) continue;
        submitHook(nowMs + 1000.0 * ahead, beat.confidence);
    }
}

BeatFeed::~BeatFeed() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopPlanning = true;
    }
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
