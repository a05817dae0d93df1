// The built-in demo track, synthesised on the spot: 2 minutes 24 seconds at
// 120 beats a minute with a quiet intro, a steady groove, a build, a loud peak
// with stop-time hits, a breakdown, the groove again and an ending, so that
// the dancer shows every class of move. Drums, bass, chords and a lead.
#pragma once

#include "app/audio_clip.h"

namespace qx {

constexpr int demoSampleRate = 44100;
constexpr double demoBeatsPerMinute = 120.0;
constexpr int demoBars = 72;

// Where each part of the demo begins, in bars (4 beats, 2 seconds each).
struct DemoSections {
    static constexpr int intro = 0, groove = 8, build = 24, peak = 32, breakdown = 48, reprise = 60, ending = 68;
};

void synthesiseDemoTrack(AudioClip& clip);

}  // namespace qx
