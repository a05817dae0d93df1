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

void BeatFeed::planRender(const FrameReader& read, int rate, int64_t first, int64_t count, int64_t leadIn) {
    planned.clear();
    plannedConfidence.clear();
    nextPlanned = 0;
    if (submitHook == nullptr || rate <= 0) return;
    for (const HeardBeat& beat : findBeats(read, rate, first, count, leadIn)) {
        planned.push_back((beat.frame - static_cast<double>(first)) / rate);
        plannedConfidence.push_back(beat.confidence);
    }
}

void BeatFeed::renderFrame(double nowMs, double seconds) {
    if (submitHook == nullptr) return;
    while (nextPlanned < planned.size() && planned[nextPlanned] <= seconds + renderLookaheadSeconds) {
        submitHook(nowMs + 1000.0 * (planned[nextPlanned] - seconds), plannedConfidence[nextPlanned]);
        ++nextPlanned;
    }
}

}  // namespace qx
