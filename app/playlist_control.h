// What the player's keys do to the playlist and the playback position, kept
// apart from SDL so it can be tested: the conventional player keys
// (z previous, x play, c pause, v stop, b next), Space and the seek arrows.
#pragma once

#include <cstdint>

namespace qx {

enum class PlayerKey { previous, play, pause, stop, next, togglePause, seekBack, seekForward };

struct PlayerState {
    int entry = 0;         // index in the playlist
    int entryCount = 1;
    int64_t position = 0;  // frames into the current entry
    int64_t length = 0;    // frames in the current entry
    int sampleRate = 44100;
    bool paused = false;
    bool stopped = false;  // stop: silent, at the start, until play
};

struct PlayerChange {
    bool changeEntry = false;  // load state.entry afresh (position 0)
};

// Seconds that the arrows seek, and within which "previous" goes to the
// previous entry rather than back to the start of this one.
constexpr double seekSeconds = 5.0;
constexpr double previousRestartSeconds = 3.0;

PlayerChange applyPlayerKey(PlayerState& state, PlayerKey key);

}  // namespace qx
